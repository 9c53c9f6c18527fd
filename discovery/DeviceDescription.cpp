#include "discovery/DeviceDescription.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace brisvane {
namespace {

// UTF-8 of one code point (the caller has checked that it is a character).
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The characters an XML document may hold at all.
constexpr bool IsXmlChar(std::uint32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes the code point at `at` (well-formed UTF-8, shortest form, no
// surrogates); advances `at`, or returns false.
bool NextCodePoint(std::string_view text, std::size_t& at, std::uint32_t& cp)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        cp = lead;
        ++at;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if ((byte & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (byte & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    at += length;
    return true;
}

bool IsWellFormedXmlText(std::string_view text)
{
    std::uint32_t cp = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (!NextCodePoint(text, at, cp) || !IsXmlChar(cp)) return false;
    }
    return true;
}

constexpr bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

constexpr bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The name without its namespace prefix: <dev:friendlyName> is a friendlyName.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// What a name on screen must not carry, in one table: C0 and C1 controls and
// DEL; every format character (Unicode's category Cf: the marks that reorder
// text, as a right-to-left override that makes a name read as another, and
// the invisible ones, as a zero-width space or a soft hyphen that make two
// equal-looking names differ); and the other characters that show nothing
// (Unicode's default-ignorable code points: the grapheme joiner, the Hangul
// fillers, variation selectors, tags). Blanks, line breaks and the Unicode
// spaces (no-break, em, ideographic, the blank braille pattern...) become one
// ASCII space. Everything else is kept.
enum class CharUse { Keep, Space, Drop };

struct CharRule {
    std::uint32_t First;
    std::uint32_t Last;
    CharUse Use;
};

// clang-format off
constexpr CharRule NameCharRules[] = {
    {0x0000, 0x0008, CharUse::Drop},   // controls
    {0x0009, 0x000A, CharUse::Space},  // tab, line feed
    {0x000B, 0x000C, CharUse::Drop},
    {0x000D, 0x000D, CharUse::Space},  // carriage return
    {0x000E, 0x001F, CharUse::Drop},
    {0x0020, 0x0020, CharUse::Space},
    {0x007F, 0x009F, CharUse::Drop},   // DEL, C1 controls
    {0x00A0, 0x00A0, CharUse::Space},  // no-break space
    {0x00AD, 0x00AD, CharUse::Drop},   // soft hyphen
    {0x034F, 0x034F, CharUse::Drop},   // combining grapheme joiner
    {0x0600, 0x0605, CharUse::Drop},   // Arabic number signs
    {0x061C, 0x061C, CharUse::Drop},   // Arabic letter mark
    {0x06DD, 0x06DD, CharUse::Drop},   // Arabic end of ayah
    {0x070F, 0x070F, CharUse::Drop},   // Syriac abbreviation mark
    {0x0890, 0x0891, CharUse::Drop},   // Arabic pound and piastre marks above
    {0x08E2, 0x08E2, CharUse::Drop},   // Arabic disputed end of ayah
    {0x115F, 0x1160, CharUse::Drop},   // Hangul fillers
    {0x1680, 0x1680, CharUse::Space},  // Ogham space mark
    {0x17B4, 0x17B5, CharUse::Drop},   // Khmer inherent vowels
    {0x180B, 0x180F, CharUse::Drop},   // Mongolian variation selectors, vowel separator
    {0x2000, 0x200A, CharUse::Space},  // en quad ... hair space
    {0x200B, 0x200F, CharUse::Drop},   // zero-width space, joiners, direction marks
    {0x2028, 0x2029, CharUse::Space},  // line and paragraph separators
    {0x202A, 0x202E, CharUse::Drop},   // direction embeddings and overrides
    {0x202F, 0x202F, CharUse::Space},  // narrow no-break space
    {0x205F, 0x205F, CharUse::Space},  // medium mathematical space
    {0x2060, 0x206F, CharUse::Drop},   // word joiner, invisible operators, isolates, deprecated format
    {0x2800, 0x2800, CharUse::Space},  // blank braille pattern
    {0x3000, 0x3000, CharUse::Space},  // ideographic space
    {0x3164, 0x3164, CharUse::Drop},   // Hangul filler
    {0xFE00, 0xFE0F, CharUse::Drop},   // variation selectors
    {0xFEFF, 0xFEFF, CharUse::Drop},   // zero-width no-break space, byte order mark
    {0xFFA0, 0xFFA0, CharUse::Drop},   // halfwidth Hangul filler
    {0xFFF0, 0xFFFB, CharUse::Drop},   // unassigned ignorables, interlinear annotation marks
    {0x110BD, 0x110BD, CharUse::Drop}, // Kaithi number sign
    {0x110CD, 0x110CD, CharUse::Drop}, // Kaithi number sign above
    {0x13430, 0x1343F, CharUse::Drop}, // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3, CharUse::Drop}, // shorthand format controls
    {0x1D173, 0x1D17A, CharUse::Drop}, // musical symbol format controls
    {0xE0000, 0xE0FFF, CharUse::Drop}, // tags, variation selectors supplement, reserved ignorables
};
// clang-format on

constexpr bool IsSortedAndApart(const auto& rules)
{
    for (std::size_t i = 0; i < std::size(rules); ++i) {
        if (rules[i].First > rules[i].Last) return false;
        if (i > 0 && rules[i - 1].Last >= rules[i].First) return false;
    }
    return true;
}
static_assert(IsSortedAndApart(NameCharRules), "one rule per character, in order");

constexpr CharUse UseOf(std::uint32_t cp)
{
    for (const CharRule& rule : NameCharRules) {
        if (cp < rule.First) break;
        if (cp <= rule.Last) return rule.Use;
    }
    return CharUse::Keep;
}

// The field as it is shown: cleaned, trimmed, and cut at a character's start.
std::string CleanField(std::string_view raw)
{
    std::string clean;
    std::uint32_t cp = 0;
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t start = at;
        if (!NextCodePoint(raw, at, cp)) break; // cannot happen: the text was checked
        const CharUse use = UseOf(cp);
        if (use == CharUse::Drop) continue;
        if (use == CharUse::Space) {
            if (!clean.empty() && clean.back() != ' ') clean.push_back(' ');
            continue;
        }
        if (clean.size() + (at - start) > MaxDescriptionFieldBytes) break;
        clean.append(raw.substr(start, at - start));
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    return clean;
}

enum class DeviceField { FriendlyName, ModelName, Uuid, Count };
constexpr std::array<std::string_view, static_cast<std::size_t>(DeviceField::Count)> DeviceFieldNames{
    "friendlyName", "modelName", "uuid"};

// The three fields, each taken from the first element of its name that stands
// inside a <device>: all the text within it, as read.
class FieldCollector {
public:
    void Opened(std::string_view name, std::size_t depth)
    {
        const std::string_view local = LocalName(name);
        if (local == "device") {
            ++devicesOpen_;
            sawDevice_ = true;
            return;
        }
        if (devicesOpen_ == 0) return;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (local == DeviceFieldNames[i] && !fields_[i].Done && fields_[i].Depth == 0) fields_[i].Depth = depth;
        }
    }

    void Closed(std::string_view name, std::size_t depth)
    {
        if (LocalName(name) == "device") --devicesOpen_;
        for (Field& field : fields_) {
            if (field.Depth == depth) {
                field.Depth = 0;
                field.Done = true;
            }
        }
    }

    void Text(std::string_view text)
    {
        for (Field& field : fields_) {
            if (field.Depth != 0) field.Raw.append(text);
        }
    }

    std::optional<DeviceDescription> Result() const
    {
        if (!sawDevice_) return std::nullopt;
        return DeviceDescription{CleanField(fields_[0].Raw), CleanField(fields_[1].Raw), CleanField(fields_[2].Raw)};
    }

private:
    struct Field {
        std::size_t Depth = 0; // of the element being read, 0 when none
        bool Done = false;
        std::string Raw;
    };
    std::array<Field, static_cast<std::size_t>(DeviceField::Count)> fields_{};
    std::size_t devicesOpen_ = 0;
    bool sawDevice_ = false;
};

// A strict reader of the XML the remote needs: elements, attributes, text,
// CDATA, comments, processing instructions, the XML declaration, the five
// named entities and character references. No DOCTYPE, hence no entity of the
// document's own and nothing fetched from elsewhere. Every step moves forward
// through the input, so time is linear in its size.
class XmlReader {
public:
    explicit XmlReader(std::string_view xml) : xml_(xml) {}

    std::optional<DeviceDescription> Read()
    {
        constexpr std::string_view Bom = "\xEF\xBB\xBF";
        if (xml_.substr(0, Bom.size()) == Bom) at_ = Bom.size();
        if (Ahead("<?xml") && at_ + 5 < xml_.size() && (IsXmlSpace(xml_[at_ + 5]) || xml_[at_ + 5] == '?')) {
            if (!SkipPast("?>")) return std::nullopt;
        }
        if (!Misc() || !Element() || !Misc() || at_ != xml_.size()) return std::nullopt;
        return fields_.Result();
    }

private:
    bool Ahead(std::string_view text) const { return xml_.substr(at_, text.size()) == text; }
    bool AtEnd() const { return at_ >= xml_.size(); }

    bool SkipPast(std::string_view end)
    {
        const std::size_t found = xml_.find(end, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + end.size();
        return true;
    }

    void SkipSpace()
    {
        while (!AtEnd() && IsXmlSpace(xml_[at_])) ++at_;
    }

    // Comments, processing instructions and blanks, before or after the root.
    bool Misc()
    {
        for (;;) {
            SkipSpace();
            if (Ahead("<!--")) {
                if (!Comment()) return false;
            } else if (Ahead("<?")) {
                if (!ProcessingInstruction()) return false;
            } else {
                return true;
            }
        }
    }

    bool Comment()
    {
        at_ += 4;
        const std::size_t dashes = xml_.find("--", at_);
        if (dashes == std::string_view::npos || xml_.substr(dashes, 3) != "-->") return false;
        at_ = dashes + 3;
        return true;
    }

    bool ProcessingInstruction()
    {
        at_ += 2;
        const std::string_view target = Name();
        // A second XML declaration, or one that is not first, is an error.
        if (target.empty() || (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
                               (target[2] | 0x20) == 'l')) {
            return false;
        }
        return SkipPast("?>");
    }

    std::string_view Name()
    {
        const std::size_t start = at_;
        if (AtEnd() || !IsNameStart(xml_[at_])) return {};
        while (!AtEnd() && IsNameChar(xml_[at_])) ++at_;
        return xml_.substr(start, at_ - start);
    }

    // The root element and everything in it, with an explicit stack: depth
    // costs no recursion.
    bool Element()
    {
        if (!Ahead("<") || !StartTag()) return false;
        while (!open_.empty()) {
            if (AtEnd()) return false;
            if (Ahead("</")) {
                if (!EndTag()) return false;
            } else if (Ahead("<!--")) {
                if (!Comment()) return false;
            } else if (Ahead("<![CDATA[")) {
                at_ += 9;
                const std::size_t end = xml_.find("]]>", at_);
                if (end == std::string_view::npos) return false;
                fields_.Text(xml_.substr(at_, end - at_));
                at_ = end + 3;
            } else if (Ahead("<!")) {
                return false; // a DOCTYPE or any other declaration
            } else if (Ahead("<?")) {
                if (!ProcessingInstruction()) return false;
            } else if (Ahead("<")) {
                if (!StartTag()) return false;
            } else if (!CharacterData()) {
                return false;
            }
        }
        return true;
    }

    bool StartTag()
    {
        ++at_;
        const std::string_view name = Name();
        if (name.empty()) return false;
        std::set<std::string_view> attributes;
        for (;;) {
            const std::size_t beforeSpace = at_;
            SkipSpace();
            if (Ahead("/>")) {
                at_ += 2;
                if (open_.size() + 1 > MaxDescriptionDepth) return false;
                fields_.Opened(name, open_.size() + 1);
                fields_.Closed(name, open_.size() + 1);
                return true;
            }
            if (Ahead(">")) {
                ++at_;
                if (open_.size() + 1 > MaxDescriptionDepth) return false;
                open_.push_back(name);
                fields_.Opened(name, open_.size());
                return true;
            }
            if (at_ == beforeSpace) return false; // attributes stand apart
            const std::string_view attribute = Name();
            if (attribute.empty() || !attributes.insert(attribute).second) return false;
            SkipSpace();
            if (!Ahead("=")) return false;
            ++at_;
            SkipSpace();
            if (!AttributeValue()) return false;
        }
    }

    bool AttributeValue()
    {
        if (AtEnd() || (xml_[at_] != '"' && xml_[at_] != '\'')) return false;
        const char quote = xml_[at_++];
        std::string ignored;
        while (!AtEnd() && xml_[at_] != quote) {
            if (xml_[at_] == '<') return false;
            if (xml_[at_] == '&') {
                if (!Reference(ignored)) return false;
            } else {
                ++at_;
            }
        }
        if (AtEnd()) return false;
        ++at_;
        return true;
    }

    bool EndTag()
    {
        at_ += 2;
        const std::string_view name = Name();
        SkipSpace();
        if (name.empty() || name != open_.back() || !Ahead(">")) return false;
        ++at_;
        fields_.Closed(name, open_.size());
        open_.pop_back();
        return true;
    }

    // Text up to the next markup, its references decoded.
    bool CharacterData()
    {
        std::string text;
        while (!AtEnd() && xml_[at_] != '<') {
            if (xml_[at_] == '&') {
                if (!Reference(text)) return false;
                continue;
            }
            const std::size_t end = std::min(xml_.find_first_of("<&", at_), xml_.size());
            const std::string_view run = xml_.substr(at_, end - at_);
            if (run.find("]]>") != std::string_view::npos) return false;
            text.append(run);
            at_ = end;
        }
        fields_.Text(text);
        return true;
    }

    // &amp; &lt; &gt; &quot; &apos; &#N; &#xH; and no other.
    bool Reference(std::string& out)
    {
        const std::size_t semicolon = xml_.find(';', at_);
        constexpr std::size_t LongestReference = 10; // &#x10FFFF;
        if (semicolon == std::string_view::npos || semicolon - at_ > LongestReference) return false;
        const std::string_view body = xml_.substr(at_ + 1, semicolon - at_ - 1);
        at_ = semicolon + 1;
        constexpr std::array<std::pair<std::string_view, char>, 5> Named{
            {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}}};
        for (const auto& [name, c] : Named) {
            if (body == name) {
                out.push_back(c);
                return true;
            }
        }
        if (body.size() < 2 || body[0] != '#') return false;
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) return false;
        std::uint32_t cp = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return false;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
            if (cp > 0x10FFFF) return false;
        }
        if (!IsXmlChar(cp)) return false;
        AppendUtf8(out, cp);
        return true;
    }

    std::string_view xml_;
    std::size_t at_ = 0;
    std::vector<std::string_view> open_;
    FieldCollector fields_;
};

} // namespace

std::optional<DeviceDescription> ReadDeviceDescription(std::string_view xml)
{
    if (xml.size() > MaxDescriptionBytes || !IsWellFormedXmlText(xml)) return std::nullopt;
    return XmlReader(xml).Read();
}

} // namespace brisvane
