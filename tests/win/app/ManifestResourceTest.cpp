// The manifest that Windows reads from Brisvane.exe when it starts the program:
// resource 1 of type RT_MANIFEST. Its settings decide the process's ANSI code
// page (UTF-8, so that TV names in any script survive the 8-bit texts) and its
// DPI awareness; Windows ignores a setting in the wrong namespace or outside
// <windowsSettings> without a word, so each is checked where Windows looks.
// Read from the file as data: the same check holds in both builds.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace {

class LoadedAsData {
public:
    explicit LoadedAsData(const char* path)
        : module_(LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
    {
    }
    LoadedAsData(const LoadedAsData&) = delete;
    LoadedAsData& operator=(const LoadedAsData&) = delete;
    ~LoadedAsData()
    {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    HMODULE Get() const { return module_; }

private:
    HMODULE module_;
};

// The text of the manifest resource with the given id, if the exe has one.
std::optional<std::string> ManifestResource(HMODULE module, WORD id)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    if (found == nullptr) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, found);
    const DWORD size = SizeofResource(module, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr || size == 0) return std::nullopt;
    return std::string(static_cast<const char*>(bytes), size);
}

// The part of TEXT between the end of the first opening tag named NAME (which
// must carry ATTRIBUTE, when one is given) and its closing tag; nullopt when
// there is none.
std::optional<std::string_view> Element(std::string_view text, std::string_view name, std::string_view attribute = {})
{
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    for (std::size_t at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
        if (next != ' ' && next != '>' && next != '\n' && next != '\r' && next != '\t') continue; // a longer name
        const std::size_t tagEnd = text.find('>', at);
        if (tagEnd == std::string_view::npos) return std::nullopt;
        const std::string_view tag = text.substr(at, tagEnd - at);
        if (!attribute.empty() && tag.find(attribute) == std::string_view::npos) continue;
        const std::size_t end = text.find(close, tagEnd);
        if (end == std::string_view::npos) return std::nullopt;
        return text.substr(tagEnd + 1, end - tagEnd - 1);
    }
    return std::nullopt;
}

std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

struct Setting {
    const char* Name;
    const char* Namespace;
    const char* Value;
};

// Where Windows reads each: <windowsSettings> inside the asm.v3 <application>.
constexpr Setting Settings[] = {
    {"activeCodePage", "http://schemas.microsoft.com/SMI/2019/WindowsSettings", "UTF-8"},
    {"dpiAwareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings", "PerMonitorV2, PerMonitor"},
    {"dpiAware", "http://schemas.microsoft.com/SMI/2005/WindowsSettings", "true/pm"},
};

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.Name;
}

class ManifestResourceTest : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        ASSERT_NE(exe_.Get(), nullptr) << "cannot read " << BRISVANE_EXE << ", error " << GetLastError();
        std::optional<std::string> manifest = ManifestResource(exe_.Get(), 1); // CREATEPROCESS_MANIFEST_RESOURCE_ID
        ASSERT_TRUE(manifest.has_value()) << "no manifest resource 1 in " << BRISVANE_EXE;
        manifest_ = *manifest;
    }

    LoadedAsData exe_{BRISVANE_EXE};
    std::string manifest_;
};

TEST_P(ManifestResourceTest, HoldsTheSettingWhereWindowsReadsIt)
{
    const Setting& setting = GetParam();
    const auto application = Element(manifest_, "application", "xmlns=\"urn:schemas-microsoft-com:asm.v3\"");
    ASSERT_TRUE(application.has_value()) << "no asm.v3 <application> in the manifest:\n" << manifest_;
    const auto windowsSettings = Element(*application, "windowsSettings");
    ASSERT_TRUE(windowsSettings.has_value()) << "no <windowsSettings> in <application>";
    const std::string inNamespace = "xmlns=\"" + std::string(setting.Namespace) + "\"";
    const auto value = Element(*windowsSettings, setting.Name, inNamespace);
    ASSERT_TRUE(value.has_value()) << "no <" << setting.Name << "> of " << setting.Namespace
                                   << " in <windowsSettings>:\n"
                                   << std::string(*windowsSettings);
    EXPECT_EQ(Trimmed(*value), setting.Value) << setting.Name;
}

INSTANTIATE_TEST_SUITE_P(Settings, ManifestResourceTest, ::testing::ValuesIn(Settings),
                         [](const ::testing::TestParamInfo<Setting>& info) { return std::string(info.param.Name); });

// The same reader on a manifest that puts the code page where Windows does not
// look (its own namespace missing), so that the check above can fail.
TEST(ManifestReader, RefusesASettingOutsideItsNamespace)
{
    constexpr std::string_view misplaced =
        "<assembly><application xmlns=\"urn:schemas-microsoft-com:asm.v3\"><windowsSettings>"
        "<activeCodePage>UTF-8</activeCodePage></windowsSettings></application></assembly>";
    const auto windowsSettings =
        Element(*Element(misplaced, "application", "xmlns=\"urn:schemas-microsoft-com:asm.v3\""), "windowsSettings");
    ASSERT_TRUE(windowsSettings.has_value());
    EXPECT_FALSE(
        Element(*windowsSettings, "activeCodePage", "xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\"")
            .has_value());
    EXPECT_EQ(Trimmed(*Element(*windowsSettings, "activeCodePage")), "UTF-8");
}

} // namespace
