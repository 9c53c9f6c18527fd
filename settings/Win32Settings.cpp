/*
 * Implements the settings interfaces on the Windows registry and CryptProtectData, with one
 * factory function at the end for each interface. The registry object opens a key under
 * HKEY_CURRENT_USER and hands back a key object that owns the handle, and reads and writes go
 * through that key object until its destruction closes the handle. Data protection keeps no state
 * and does not touch the registry: it only turns text into sealed bytes and back. A failing system
 * call comes back as false, null or an empty optional, not as an exception.
 */
#include "settings/Win32Settings.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "base/UniqueHandle.h"

namespace brisvane {

// Type numbers pass between RegistryData and the system unconverted, so a difference between the
// two sets has to stop the build.
static_assert(RegistryType::None == REG_NONE && RegistryType::String == REG_SZ &&
              RegistryType::ExpandString == REG_EXPAND_SZ && RegistryType::Binary == REG_BINARY &&
              RegistryType::Dword == REG_DWORD && RegistryType::MultiString == REG_MULTI_SZ &&
              RegistryType::Qword == REG_QWORD);

namespace {

struct HkeyTraits {
    using Handle = HKEY;
    static constexpr HKEY Invalid() noexcept { return nullptr; }
    static void Close(HKEY key) noexcept { RegCloseKey(key); }
};
using UniqueHkey = UniqueHandle<HkeyTraits>;

// Frees memory that a system call allocated with LocalAlloc.
struct LocalFreeDeleter {
    void operator()(BYTE* memory) const noexcept { LocalFree(memory); }
};
using LocalBytes = std::unique_ptr<BYTE, LocalFreeDeleter>;

// The system calls take 32-bit lengths, while a size_t may be wider: 4294967296 bytes would be
// cast to 0. Every cast of a size to DWORD here comes after this check.
template <typename Size>
bool FitsDword(Size size)
{
    return size <= std::numeric_limits<DWORD>::max();
}

class Win32RegistryKey final : public RegistryKey {
public:
    explicit Win32RegistryKey(UniqueHkey key) : key_(std::move(key)) {}

    bool ValueExists(std::string_view name) override
    {
        const std::string valueName(name);
        // With no type, data or size asked for, success means only that the value is there,
        // whatever its type or length. Any error counts as absent.
        return RegQueryValueExA(key_.get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    // Asks for the size first, then reads into a buffer of that size. A missing or unreadable
    // value gives nullopt, while a value of length 0 gives RegistryData without bytes, so callers
    // can tell the two apart.
    std::optional<RegistryData> ReadValue(std::string_view name) override
    {
        const std::string valueName(name);
        // Another program may grow the value between asking its size and reading it.
        for (int attempt = 0; attempt < 4; ++attempt) {
            DWORD type = REG_NONE;
            DWORD size = 0;
            if (RegQueryValueExA(key_.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
                return std::nullopt;
            }
            RegistryData data{type, ByteString(size)};
            DWORD read = size;
            const LONG status = RegQueryValueExA(key_.get(), valueName.c_str(), nullptr, &type,
                                                 data.Bytes.empty() ? nullptr : data.Bytes.data(), &read);
            // The value outgrew the buffer after its size was asked, so the next round starts with
            // a fresh size. After four such rounds it counts as unreadable.
            if (status == ERROR_MORE_DATA) continue;
            if (status != ERROR_SUCCESS) return std::nullopt;
            // The type comes from the second call, because the value may have been replaced since
            // the first and the type must belong to the bytes delivered.
            data.Type = type;
            // Asked for an 8-bit string, the system may announce more than it then delivers.
            data.Bytes.resize(std::min(read, size));
            return data;
        }
        return std::nullopt;
    }

    bool WriteString(std::string_view name, std::string_view text) override
    {
        // The terminator is part of REG_SZ data and is counted in its size: "abc" is handed over
        // as 4 bytes, the empty text as 1.
        std::string terminated(text);
        terminated.push_back('\0');
        return Write(name, REG_SZ, reinterpret_cast<const BYTE*>(terminated.data()), terminated.size());
    }

    bool WriteBinary(std::string_view name, const ByteString& bytes) override
    {
        return Write(name, REG_BINARY, bytes.data(), bytes.size());
    }

private:
    bool Write(std::string_view name, DWORD type, const BYTE* bytes, std::size_t size)
    {
        if (!FitsDword(size)) return false;
        // A string_view need not end in a zero byte, which the system call relies on, hence the
        // copy.
        const std::string valueName(name);
        return RegSetValueExA(key_.get(), valueName.c_str(), 0, type, bytes, static_cast<DWORD>(size)) == ERROR_SUCCESS;
    }

    UniqueHkey key_;
};

class Win32Registry final : public RegistryAccess {
public:
    std::unique_ptr<RegistryKey> OpenKey(std::string_view path, OpenMode mode) override
    {
        const std::string keyPath(path);
        HKEY opened = nullptr;
        LONG status = ERROR_SUCCESS;
        // Reading does not create anything: a key that does not exist yet gives null.
        if (mode == OpenMode::Read) {
            status = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &opened);
        } else {
            // Creates every missing key along the path.
            status = RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_READ | KEY_WRITE, nullptr, &opened, nullptr);
        }
        if (status != ERROR_SUCCESS) return nullptr;
        return std::make_unique<Win32RegistryKey>(UniqueHkey(opened));
    }
};

class Win32DataProtection final : public DataProtection {
public:
    std::optional<ByteString> Protect(std::string_view text) override
    {
        if (!FitsDword(text.size())) return std::nullopt;
        std::string plain(text); // a writable buffer, also for the empty text
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(plain.data())};
        return Transform(in, true);
    }

    std::optional<std::string> Unprotect(const ByteString& data) override
    {
        if (data.empty() || !FitsDword(data.size())) return std::nullopt;
        // DATA_BLOB holds a pointer to non-const bytes, so the call gets a copy and the caller's
        // data stays const.
        ByteString sealed(data);
        DATA_BLOB in{static_cast<DWORD>(sealed.size()), sealed.data()};
        std::optional<ByteString> plain = Transform(in, false);
        if (!plain) return std::nullopt;
        return std::string(plain->begin(), plain->end());
    }

private:
    static std::optional<ByteString> Transform(DATA_BLOB& in, bool protect)
    {
        DATA_BLOB out{};
        const BOOL done =
            protect ? CryptProtectData(&in, L"", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                    : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
        if (!done) return std::nullopt;
        // The system allocates the output. Taking ownership before the copy frees it even if
        // building the byte string throws.
        const LocalBytes owner(out.pbData);
        // No output bytes is still a success, the empty text, and differs from the nullopt of a
        // failed call.
        if (out.cbData == 0) return ByteString();
        return ByteString(out.pbData, out.pbData + out.cbData);
    }
};

} // namespace

std::unique_ptr<RegistryAccess> MakeWin32Registry()
{
    return std::make_unique<Win32Registry>();
}

std::unique_ptr<DataProtection> MakeWin32DataProtection()
{
    return std::make_unique<Win32DataProtection>();
}

} // namespace brisvane
