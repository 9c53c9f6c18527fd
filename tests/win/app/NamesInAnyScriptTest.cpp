// TV names in any script: stored as UTF-8 through the registry's A functions,
// shown whole on the TV buttons and in the settings dialog, typed there and
// saved again byte for byte. This test exe carries the program's manifest, so
// that its code runs here with the same UTF-8 code page as in Brisvane.exe.
// What the windows show is read as UTF-16 through the W functions.
#include <string_view>

#include "settings/Win32Settings.h"
#include "support/window/MainWindowFixture.h"
#include "support/window/OpenForms.h"

namespace brisvane::test {
namespace {

// Where this test keeps the remote's key, under HKEY_CURRENT_USER.
constexpr const char* TestRoot = "Software\\BrisvaneTests\\NamesInAnyScript";
constexpr const char* StoreKey = "Software\\BrisvaneTests\\NamesInAnyScript\\Software\\Tamrock\\Brisvane";

// The real registry adapter (RegQueryValueExA, RegSetValueExA), with every key
// it opens moved under the test's own root.
class RegistryUnderTestRoot final : public RegistryAccess {
public:
    std::unique_ptr<RegistryKey> OpenKey(std::string_view path, OpenMode mode) override
    {
        return real_->OpenKey(std::string(TestRoot) + "\\" + std::string(path), mode);
    }

private:
    std::unique_ptr<RegistryAccess> real_ = MakeWin32Registry();
};

std::wstring Utf16(std::string_view utf8)
{
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

// What a window shows, as UTF-16, whatever the code page of the caller.
std::wstring ShownText(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

// The bytes the registry gives the A function for a stored string, its
// terminating zero included, and its type.
struct StoredBytes {
    DWORD Type = REG_NONE;
    std::string Bytes;
    bool operator==(const StoredBytes&) const = default;
};
std::ostream& operator<<(std::ostream& out, const StoredBytes& stored)
{
    out << "type " << stored.Type << ":";
    for (const unsigned char c : stored.Bytes) out << ' ' << std::hex << static_cast<int>(c) << std::dec;
    return out;
}

StoredBytes ReadStored(const char* valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, StoreKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    StoredBytes stored;
    char data[512] = {};
    DWORD size = sizeof data;
    if (RegQueryValueExA(key, valueName, nullptr, &stored.Type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        stored.Bytes.assign(data, size);
    RegCloseKey(key);
    return stored;
}

void WriteStored(HKEY key, const char* valueName, const std::string& text)
{
    ASSERT_EQ(RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS)
        << valueName;
}

StoredBytes AsStored(const std::string& text)
{
    return {REG_SZ, text + std::string(1, '\0')};
}

// "Гостиная" (living room) and "客厅电视" (living-room television), in UTF-8:
// two and three bytes a character.
const std::string LivingRoom = "\xD0\x93\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8\xD0\xBD\xD0\xB0\xD1\x8F";
const std::string LivingRoomTv = "\xE5\xAE\xA2\xE5\x8E\x85\xE7\x94\xB5\xE8\xA7\x86";

class NamesInAnyScriptTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_EQ(GetACP(), 65001u) << "the test exe must run with the program's manifest (UTF-8 code page)";
        RegDeleteTreeA(HKEY_CURRENT_USER, TestRoot);
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        RegDeleteTreeA(HKEY_CURRENT_USER, TestRoot);
    }

    // The two profiles as a user of another script stores them; nothing
    // listens at their addresses, so the first pairing fails at once.
    void SeedNames(const std::string& tv1, const std::string& tv2)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, StoreKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        WriteStored(key, "TV1_NAME", tv1);
        WriteStored(key, "TV2_NAME", tv2);
        WriteStored(key, "TV1_IP", "127.0.77.1");
        WriteStored(key, "TV2_IP", "127.0.77.2");
        RegCloseKey(key);
    }

    // The main window as start-up makes it, over the real registry.
    void OpenOverRegistry()
    {
        form_ = std::make_unique<TFormBrisvane>(
            BrisvaneServices{{realRegistry_, protection_, connector_, keys_, clock_}, {}});
        ASSERT_NE(form_->Handle(), nullptr);
        form_->Show();
        Pump();
    }

    // Runs on the GUI thread while the dialog's loop runs there; a failure when it does not answer.
    template <typename F>
    auto OnGui(F&& task)
    {
        auto result = gui_.Get(std::forward<F>(task), std::chrono::milliseconds(10000));
        EXPECT_TRUE(result.has_value()) << "the GUI thread did not answer";
        return result.value_or(decltype(task()){});
    }

    // Opens the dialog as the TV menu does and runs `script` on it.
    void WithSettingsDialog(const std::function<void(TFormSettings& dialog)>& script)
    {
        DriveModal(
            gui_, [this] { ui::Application::Instance().Guard([this] { form_->OpenSettings(); }); }, "TFormSettings",
            [&](HWND) {
                TFormSettings* dialog = OnGui([] { return FindOpenForm<TFormSettings>(); });
                ASSERT_NE(dialog, nullptr);
                script(*dialog);
            });
        EXPECT_EQ(FindOpenForm<TFormSettings>(), nullptr);
    }

    // Presses Ok as the system does, by the button's own click message; the
    // dialog closes and the profiles are saved.
    static void PressOk(TFormSettings& dialog) { PostMessageW(dialog.btOk->Handle(), BM_CLICK, 0, 0); }

    RegistryUnderTestRoot realRegistry_;
    GuiThread gui_;
};

TEST_F(NamesInAnyScriptTest, StoredNamesShowWholeOnTheTvButtons)
{
    SeedNames(LivingRoom, LivingRoomTv);
    OpenOverRegistry();
    EXPECT_EQ(ShownText(ButtonHandle(ButtonId::TV1)), L"\u0413\u043E\u0441\u0442\u0438\u043D\u0430\u044F");
    EXPECT_EQ(ShownText(ButtonHandle(ButtonId::TV2)), L"\u5BA2\u5385\u7535\u89C6");
    // The caption the program itself reads back is the stored UTF-8.
    EXPECT_EQ(form_->Button(ButtonId::TV1).Caption(), LivingRoom);
    EXPECT_EQ(form_->Button(ButtonId::TV2).Caption(), LivingRoomTv);
}

TEST_F(NamesInAnyScriptTest, DialogShowsStoredNamesAndOkKeepsTheirBytes)
{
    SeedNames(LivingRoom, LivingRoomTv);
    OpenOverRegistry();
    const StoredBytes before1 = ReadStored("TV1_NAME");
    const StoredBytes before2 = ReadStored("TV2_NAME");
    ASSERT_EQ(before1, AsStored(LivingRoom));
    ASSERT_EQ(before2, AsStored(LivingRoomTv));

    WithSettingsDialog([&](TFormSettings& dialog) {
        EXPECT_EQ(ShownText(dialog.edTV1NAME->Handle()), Utf16(LivingRoom));
        EXPECT_EQ(ShownText(dialog.edTV2NAME->Handle()), Utf16(LivingRoomTv));
        SeedNames("changed", "changed"); // Ok must write the names again, not leave them
        PressOk(dialog);
    });

    EXPECT_EQ(ReadStored("TV1_NAME"), before1);
    EXPECT_EQ(ReadStored("TV2_NAME"), before2);
    EXPECT_EQ(ReadStored("TV1_IP"), AsStored("127.0.77.1"));
    EXPECT_EQ(ShownText(ButtonHandle(ButtonId::TV1)), Utf16(LivingRoom));
    EXPECT_EQ(ShownText(ButtonHandle(ButtonId::TV2)), Utf16(LivingRoomTv));
}

// The keyboard's own characters (KEYEVENTF_UNICODE), as an input method or a
// keyboard layout of that script delivers them, through the program's message loop.
TEST_F(NamesInAnyScriptTest, NameTypedInTheDialogIsSavedAsTyped)
{
    const struct {
        const char* Script;
        std::string Typed; // UTF-8
    } cases[] = {
        {"Cyrillic", "\xD0\x9A\xD1\x83\xD1\x85\xD0\xBD\xD1\x8F 2"},                 // "Кухня 2"
        {"Chinese", "\xE5\x8D\xA7\xE5\xAE\xA4"},                                    // "卧室"
        {"Greek and Latin", "\xCE\xA3\xCE\xB1\xCE\xBB\xCF\x8C\xCE\xBD\xCE\xB9 TV"}, // "Σαλόνι TV"
    };
    SeedNames(LivingRoom, LivingRoomTv);
    OpenOverRegistry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        WithSettingsDialog([&](TFormSettings& dialog) {
            const HWND field = dialog.edTV1NAME->Handle();
            ASSERT_TRUE(gui_.Run([&] {
                SetForegroundWindow(dialog.Handle());
                SetFocus(field);
                SendMessageW(field, EM_SETSEL, 0, -1); // what is typed replaces the old name
            }));
            ASSERT_TRUE(WaitUntil([&] { return OnGui([] { return GetFocus(); }) == field; }));
            EXPECT_TRUE(Inject(Typing(Utf16(c.Typed))));
            EXPECT_TRUE(WaitUntil([&] { return ShownText(field) == Utf16(c.Typed); }, std::chrono::milliseconds(10000)))
                << "the field shows " << ShownText(field).size() << " characters";
            EXPECT_EQ(OnGui([&] { return dialog.edTV1NAME->Text(); }), c.Typed);
            PressOk(dialog);
        });
        EXPECT_EQ(ReadStored("TV1_NAME"), AsStored(c.Typed));
        EXPECT_EQ(ReadStored("TV2_NAME"), AsStored(LivingRoomTv));
        EXPECT_EQ(ShownText(ButtonHandle(ButtonId::TV1)), Utf16(c.Typed));
    }
}

// The error box's caption from an exe renamed into another script: every
// character after the first in lower case, each character whole.
TEST(ErrorBoxCaptionInAnyScript, LowersWholeCharactersAfterTheFirst)
{
    ASSERT_EQ(GetACP(), 65001u);
    const struct {
        std::string Path;
        std::string Title;
    } cases[] = {
        // "ГОСТИНАЯ.EXE" -> "Гостиная"
        {"C:\\x\\\xD0\x93\xD0\x9E\xD0\xA1\xD0\xA2\xD0\x98\xD0\x9D\xD0\x90\xD0\xAF.EXE", LivingRoom},
        // "ΣΑΛΌΝΙ.exe" -> "Σαλόνι"
        {"D:\\\xCE\xA3\xCE\x91\xCE\x9B\xCE\x8C\xCE\x9D\xCE\x99.exe",
         "\xCE\xA3\xCE\xB1\xCE\xBB\xCF\x8C\xCE\xBD\xCE\xB9"},
        // "客厅REMOTE.exe": the first character is three bytes; the Latin ones are lowered
        {"\xE5\xAE\xA2\xE5\x8E\x85REMOTE.exe", "\xE5\xAE\xA2\xE5\x8E\x85remote"},
        {"C:\\x\\BRISVANE.EXE", "Brisvane"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::Application::TitleFromModulePath(c.Path), c.Title) << c.Path;
}

} // namespace
} // namespace brisvane::test
