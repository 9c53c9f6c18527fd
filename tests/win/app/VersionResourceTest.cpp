// The version that Windows shows for Brisvane.exe (file properties, installers,
// inventory tools) is read from its version resource. It must be the project's
// version, which CMake hands to this test as well as to the resource script.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Asks for the size first, then fetches the whole version block in one piece. Failure of either
// call gives an empty vector, so callers need to test only for empty.
std::vector<char> ReadVersionInfo(const char* path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data())) return {};
    return data;
}

class VersionResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        info_ = ReadVersionInfo(BRISVANE_EXE);
        ASSERT_FALSE(info_.empty()) << "no version resource in " << BRISVANE_EXE << ", error " << GetLastError();
    }

    // A value of the string table, or "<missing>".
    std::string StringValue(const std::string& name)
    {
        // The eight hex digits are the string table's language and code page, and they are part of
        // the lookup path. A table stored under another pair is not found, and every name then
        // reads as "<missing>".
        const std::string block = "\\StringFileInfo\\040904E4\\" + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(info_.data(), block.c_str(), &value, &length) || value == nullptr) return "<missing>";
        return static_cast<const char*>(value);
    }

    // VerQueryValueA hands out pointers into this buffer instead of copies, so it must stay alive
    // and unchanged while a queried value is in use.
    std::vector<char> info_;
};

TEST_F(VersionResourceTest, FixedVersionNumbersAreTheProjectVersion)
{
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info_.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);

    // MAKELONG takes the low word first, so the minor number comes before the major one. Version
    // 2.5.7 gives 0x00020005 here and 0x00070000 below, where the patch number fills the high word
    // and the fourth part is 0.
    const DWORD high = MAKELONG(PROJECT_VERSION_MINOR_NUMBER, PROJECT_VERSION_MAJOR_NUMBER);
    const DWORD low = MAKELONG(0, PROJECT_VERSION_PATCH_NUMBER);
    EXPECT_EQ(fixed.dwFileVersionMS, high);
    EXPECT_EQ(fixed.dwFileVersionLS, low);
    EXPECT_EQ(fixed.dwProductVersionMS, high);
    EXPECT_EQ(fixed.dwProductVersionLS, low);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionResourceTest, StringTableNamesTheProgramAndItsVersion)
{
    struct Expected {
        const char* Name;
        const char* Value;
    };
    const Expected expected[] = {
        {"FileVersion", PROJECT_VERSION_TEXT},
        {"ProductVersion", PROJECT_VERSION_TEXT},
        {"ProductName", "Brisvane"},
        {"OriginalFilename", "Brisvane.exe"},
        {"LegalCopyright", "Copyright (C) 2026 Brisvane developers"},
    };
    // EXPECT rather than ASSERT, so that one wrong string does not hide the others.
    for (const auto& e : expected) EXPECT_EQ(StringValue(e.Name), e.Value) << e.Name;
}

} // namespace
