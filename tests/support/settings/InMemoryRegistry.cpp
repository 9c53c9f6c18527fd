/*
 * Keeps keys and values in maps indexed by upper-cased path and name, inside one State that the
 * registry shares with its open keys. OpenKey records the mode, applies the denied paths and may
 * create the key; the object it returns then reads and writes the same maps, so a write shows at
 * once in Value and through other keys open on that path. The set-up calls change the maps
 * directly and leave no trace in Opens or Writes.
 */
#include "support/settings/InMemoryRegistry.h"

#include <algorithm>
#include <utility>

namespace brisvane::test {

namespace {

// Only a to z change, whatever the locale, so "Tv1_Name" becomes "TV1_NAME" and bytes outside
// ASCII have to match exactly.
std::string Fold(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return folded;
}

} // namespace

struct InMemoryRegistry::State {
    std::map<std::string, std::map<std::string, RegistryData>> keys; // folded path -> folded name -> data
    std::set<std::string> denied;
    std::set<std::string> failingWrites;
    std::vector<OpenMode> opens;
    std::vector<std::string> writes;
    int openHandles = 0;

    // Adds each prefix that ends before a backslash, then the whole path: A\B\C gives A, A\B and
    // A\B\C. Indexing the map leaves keys that already exist, and their values, untouched.
    void CreateWithParents(const std::string& folded)
    {
        for (std::size_t end = folded.find('\\'); end != std::string::npos; end = folded.find('\\', end + 1)) {
            keys[folded.substr(0, end)];
        }
        keys[folded];
    }
};

namespace {

// Counts as an open handle for as long as it lives. It holds the State by shared pointer, so the
// destructor can still count down after the registry is gone.
class InMemoryKey final : public RegistryKey {
public:
    InMemoryKey(std::shared_ptr<InMemoryRegistry::State> state, std::string path)
        : state_(std::move(state)), path_(std::move(path))
    {
        ++state_->openHandles;
    }
    ~InMemoryKey() override { --state_->openHandles; }

    bool ValueExists(std::string_view name) override { return Values().count(Fold(name)) != 0; }

    std::optional<RegistryData> ReadValue(std::string_view name) override
    {
        const auto found = Values().find(Fold(name));
        if (found == Values().end()) return std::nullopt;
        return found->second;
    }

    bool WriteString(std::string_view name, std::string_view text) override
    {
        ByteString bytes(text.begin(), text.end());
        // The closing zero is part of the stored data: "AB" takes three bytes.
        bytes.push_back(0);
        return Write(name, {RegistryType::String, std::move(bytes)});
    }

    bool WriteBinary(std::string_view name, const ByteString& bytes) override
    {
        return Write(name, {RegistryType::Binary, bytes});
    }

private:
    std::map<std::string, RegistryData>& Values() { return state_->keys[path_]; }

    // A write set to fail changes neither the value nor the log. The map uses the folded name, but
    // the log keeps the caller's spelling.
    bool Write(std::string_view name, RegistryData data)
    {
        if (state_->failingWrites.count(Fold(name)) != 0) return false;
        Values()[Fold(name)] = std::move(data);
        state_->writes.emplace_back(name);
        return true;
    }

    std::shared_ptr<InMemoryRegistry::State> state_;
    std::string path_;
};

} // namespace

InMemoryRegistry::InMemoryRegistry() : state_(std::make_shared<State>())
{
}

// The mode is recorded before any check, so refused opens appear in Opens too. A missing key is
// created only in ReadWriteCreate mode; otherwise the result is null, as it is for an empty or
// denied path.
std::unique_ptr<RegistryKey> InMemoryRegistry::OpenKey(std::string_view path, OpenMode mode)
{
    state_->opens.push_back(mode);
    const std::string folded = Fold(path);
    if (folded.empty() || state_->denied.count(folded) != 0) return nullptr;
    if (state_->keys.count(folded) == 0) {
        if (mode != OpenMode::ReadWriteCreate) return nullptr;
        state_->CreateWithParents(folded);
    }
    return std::make_unique<InMemoryKey>(state_, folded);
}

void InMemoryRegistry::CreateKey(std::string_view path)
{
    state_->CreateWithParents(Fold(path));
}

void InMemoryRegistry::SetValue(std::string_view path, std::string_view name, RegistryData data)
{
    CreateKey(path);
    state_->keys[Fold(path)][Fold(name)] = std::move(data);
}

void InMemoryRegistry::SetString(std::string_view path, std::string_view name, std::string_view text,
                                 std::uint32_t type)
{
    ByteString bytes(text.begin(), text.end());
    bytes.push_back(0);
    SetValue(path, name, {type, std::move(bytes)});
}

bool InMemoryRegistry::KeyExists(std::string_view path) const
{
    return state_->keys.count(Fold(path)) != 0;
}

// Parents created along the way count as well: in an empty registry, creating A\B makes this 2.
std::size_t InMemoryRegistry::KeyCount() const
{
    return state_->keys.size();
}

// Looks up with find, not by index, so that asking about a missing key does not create it.
std::optional<RegistryData> InMemoryRegistry::Value(std::string_view path, std::string_view name) const
{
    const auto key = state_->keys.find(Fold(path));
    if (key == state_->keys.end()) return std::nullopt;
    const auto value = key->second.find(Fold(name));
    if (value == key->second.end()) return std::nullopt;
    return value->second;
}

std::size_t InMemoryRegistry::ValueCount(std::string_view path) const
{
    const auto key = state_->keys.find(Fold(path));
    return key == state_->keys.end() ? 0 : key->second.size();
}

// Matches this exact path, not the keys below it. Keys that are already open go on working, since
// only OpenKey checks the list.
void InMemoryRegistry::DenyAccess(std::string_view path)
{
    state_->denied.insert(Fold(path));
}

// Applies to the name under every key, including keys that are already open.
void InMemoryRegistry::FailWritesTo(std::string_view name)
{
    state_->failingWrites.insert(Fold(name));
}

const std::vector<RegistryAccess::OpenMode>& InMemoryRegistry::Opens() const
{
    return state_->opens;
}

const std::vector<std::string>& InMemoryRegistry::Writes() const
{
    return state_->writes;
}

int InMemoryRegistry::OpenHandles() const
{
    return state_->openHandles;
}

} // namespace brisvane::test
