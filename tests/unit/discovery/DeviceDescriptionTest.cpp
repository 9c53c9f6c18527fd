// The reader of a set's description: what it takes from a well-formed
// document, and the documents it refuses whole.
#include "discovery/DeviceDescription.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brisvane {
namespace {

// Feeds XML text to ReadDeviceDescription and checks either the three fields it returns or that it
// returns nothing. Two tables, one of accepted documents and one of refused ones, are walked by
// one test each. The other tests build their input in code: runs of code points, documents exactly
// at the depth, size and field limits, and documents that are costly to parse. Small helpers
// repeat text, write a code point as a reference or as UTF-8, and wrap a name and model in a
// minimal device. No test leaves state behind, so their order does not matter.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// Zero times gives an empty string, and Repeat("<a>", 3) gives "<a><a><a>". The limit tests rely
// on the exact count, both for depth and for length.
std::string Repeat(const std::string& text, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// Expected is filled by position: friendly name, model name, uuid. An empty string there stands
// both for a field that is missing and for one that is present but empty, since the comparison
// cannot tell them apart.
struct Read {
    const char* Name;
    std::string Xml;
    DeviceDescription Expected;
};

// A new case needs a distinct name, because the name is what identifies it when a check fails.
std::vector<Read> ReadCases()
{
    // A hex escape in a literal swallows all the hex digits after it, so "\x85b" would be one
    // oversized escape; the literal is closed after \x85 and "b" starts the next one. The entity
    // case expects UTF-8 bytes: &#xe9; becomes C3 A9 and &#x1F4FA; becomes F0 9F 93 BA.
    return {
        {"the usual envelope",
         Declaration + "<envelope><device><deviceType>TV</deviceType><modelName>47LX9500</modelName>"
                       "<friendlyName>Living room</friendlyName><uuid>0a1b-2c3d</uuid></device></envelope>",
         {"Living room", "47LX9500", "0a1b-2c3d"}},
        {"UPnP root, fields nested deeper",
         "<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><specVersion><major>1</major></specVersion>"
         "<device><info><friendlyName>Den</friendlyName></info><x><y><modelName>M</modelName></y></x></device></root>",
         {"Den", "M", ""}},
        {"no declaration, blanks and comments around the root",
         "  <!-- before --><root><device><friendlyName>A</friendlyName></device></root>\n<!-- after -->\n",
         {"A", "", ""}},
        {"fields outside <device> are not the set's",
         "<root><friendlyName>Outside</friendlyName><device><modelName>In</modelName></device>"
         "<uuid>outside</uuid></root>",
         {"", "In", ""}},
        {"the first occurrence wins, nested devices included",
         "<root><device><friendlyName>Main</friendlyName><deviceList><device><friendlyName>Sub</friendlyName>"
         "<modelName>SubModel</modelName></device></deviceList><modelName>Late</modelName></device></root>",
         {"Main", "SubModel", ""}},
        {"the five entities and character references",
         "<root><device><friendlyName>A&amp;B &lt;C&gt; &quot;D&quot; &apos;E&apos; &#65;&#x42;&#xe9;&#x1F4FA;"
         "</friendlyName></device></root>",
         {"A&B <C> \"D\" 'E' AB\xC3\xA9\xF0\x9F\x93\xBA", "", ""}},
        {"CDATA kept as it is",
         "<root><device><friendlyName><![CDATA[a <b> &amp; c]]></friendlyName></device></root>",
         {"a <b> &amp; c", "", ""}},
        {"text, CDATA and references joined",
         "<root><device><friendlyName>x<![CDATA[y]]>&amp;z<!-- gone --> w</friendlyName></device></root>",
         {"xy&z w", "", ""}},
        {"namespace prefixes",
         "<s:envelope xmlns:s=\"urn:x\"><s:device><s:friendlyName>P</s:friendlyName>"
         "<u:modelName xmlns:u='urn:y'>Q</u:modelName></s:device></s:envelope>",
         {"P", "Q", ""}},
        {"attributes in both quotes",
         "<root a='1' b=\"2 &amp; &#34;\"><device c = 'x>y'><friendlyName\tlang=\"en\">N"
         "</friendlyName ></device></root>",
         {"N", "", ""}},
        {"empty elements",
         "<root><device><friendlyName/><modelName></modelName><uuid>U</uuid></device></root>",
         {"", "", "U"}},
        {"a self-closed field counts as its first occurrence",
         "<root><device><friendlyName/><friendlyName>Second</friendlyName></device></root>",
         {"", "", ""}},
        {"blanks trimmed, line breaks and tabs become one space",
         "<root><device><friendlyName>\n\t Living\r\n\troom \n</friendlyName></device></root>",
         {"Living room", "", ""}},
        {"C1 controls and direction marks removed",
         "<root><device><friendlyName>a\xC2\x85"
         "b&#x202E;c&#x200F;d&#x2066;e&#x85;f</friendlyName></device></root>",
         {"abcdef", "", ""}},
        {"processing instructions inside",
         Declaration + "<?xml-stylesheet href='x'?><root><?pi data?><device><uuid>u<?x?>1</uuid></device></root>",
         {"", "", "u1"}},
        {"UTF-8 byte order mark",
         "\xEF\xBB\xBF<root><device><friendlyName>B</friendlyName></device></root>",
         {"B", "", ""}},
        {"a device with none of the fields", "<root><device/></root>", {"", "", ""}},
        {"case matters in element names",
         "<root><device><FriendlyName>no</FriendlyName><friendlyname>no</friendlyname></device></root>",
         {"", "", ""}},
        {"an element named like a field but longer",
         "<root><device><friendlyNames>no</friendlyNames><friendlyName>yes</friendlyName></device></root>",
         {"yes", "", ""}},
    };
}

TEST(ReadDeviceDescription, TakesTheThreeFieldsOfTheDevice)
{
    for (const Read& c : ReadCases()) {
        // Adds the case's name to any failure reported until the end of this pass of the loop.
        SCOPED_TRACE(c.Name);
        const std::optional<DeviceDescription> description = ReadDeviceDescription(c.Xml);
        // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
        // is empty. A refused document therefore ends the whole test, while a wrong field lets the
        // later cases run.
        ASSERT_TRUE(description.has_value());
        EXPECT_EQ(description->FriendlyName, c.Expected.FriendlyName);
        EXPECT_EQ(description->ModelName, c.Expected.ModelName);
        EXPECT_EQ(description->Uuid, c.Expected.Uuid);
    }
}

// Writes the number in upper-case hex without leading zeros: 0x00A0 gives "&#xA0;". It accepts any
// value, including ones that XML does not allow as a reference.
std::string HexReference(std::uint32_t cp)
{
    // The longest result is 3 characters of prefix, 8 hex digits, a semicolon and the terminator,
    // 13 bytes in all.
    char text[16];
    // The cast matches %X, which takes an unsigned int, whatever type std::uint32_t is on the
    // platform.
    std::snprintf(text, sizeof text, "&#x%X;", static_cast<unsigned>(cp));
    return text;
}

// UTF-8 of a code point, to compare with what the reader keeps.
void AppendUtf8ForTest(std::string& out, std::uint32_t cp)
{
    // The value alone picks the length, one to four bytes. Surrogates and values past 0x10FFFF are
    // not checked for, so callers must pass real characters.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00AC: 0xAC >> 6 is 2, giving C2, and the low six bits, 0x2C, give AC.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+2010: the top bits are 2, giving E2, the middle six are 0, giving 80, and the low six
        // are 0x10, giving 90.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // U+1D172: the top bits are 0, giving F0, then 0x1D, 0x05 and 0x32 give 9D 85 B2.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Both arguments go in as markup, unescaped, which is what lets callers pass character references.
// A plain < or & in them would change the document itself.
std::optional<DeviceDescription> DeviceNamed(const std::string& name, const std::string& model)
{
    return ReadDeviceDescription("<root><device><friendlyName>" + name + "</friendlyName><modelName>" + model +
                                 "</modelName></device></root>");
}

TEST(ReadDeviceDescription, UnicodeSpacesFoldToOneSpaceAndAreTrimmed)
{
    // U+2800, the braille pattern without dots, is a symbol in Unicode and not a space, but it
    // draws as blank, so it is expected to fold like the others.
    const std::uint32_t spaces[] = {0x00A0, 0x1680, 0x2000, 0x2001, 0x2005, 0x2009,
                                    0x200A, 0x202F, 0x205F, 0x2800, 0x3000};
    for (const std::uint32_t cp : spaces) {
        SCOPED_TRACE(HexReference(cp));
        const std::string s = HexReference(cp);
        // Between the words stand three blanks in a row, the tested one, an ASCII space and the
        // tested one again. Turning each into a space without merging them would give "Living
        // room" and fail.
        const std::optional<DeviceDescription> description =
            DeviceNamed(s + "Living" + s + " " + s + "room" + s, s + "LX" + s);
        ASSERT_TRUE(description.has_value());
        EXPECT_EQ(description->FriendlyName, "Living room");
        EXPECT_EQ(description->ModelName, "LX");
    }
    // The same in raw UTF-8: a no-break space and an ideographic space.
    const std::optional<DeviceDescription> raw = DeviceNamed("\xC2\xA0"
                                                             "Den\xE3\x80\x80\xC2\xA0"
                                                             "TV",
                                                             "M");
    ASSERT_TRUE(raw.has_value());
    // The leading C2 A0 is trimmed away, and the pair E3 80 80 C2 A0 between the words becomes a
    // single ASCII space.
    EXPECT_EQ(raw->FriendlyName, "Den TV");
}

// Every format character (Unicode 15's category Cf) and every other character
// that shows nothing (the default-ignorable code points) goes, wherever it
// stands, written as a reference: a name that looks like another must be it.
TEST(ReadDeviceDescription, FormatAndInvisibleCharactersGo)
{
    // Both ends belong to the range; a single code point has First equal to Last.
    struct Range {
        std::uint32_t First;
        std::uint32_t Last;
    };
    // clang-format off
    const Range formats[] = {
        {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
        {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
        {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    // No code point is in both tables; these entries fill gaps in the other one. For example,
    // 0x2065 lies between its ranges 0x2060 to 0x2064 and 0x2066 to 0x206F.
    const Range invisible[] = {
        {0x034F, 0x034F}, {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180D}, {0x180F, 0x180F},
        {0x2065, 0x2065}, {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},
        {0xE0000, 0xE0000}, {0xE0002, 0xE001F}, {0xE0080, 0xE0FFF},
    };
    // clang-format on
    for (const auto& ranges : {std::span<const Range>(formats), std::span<const Range>(invisible)}) {
        // The two arrays differ in length and so in type; viewing them as spans lets one loop walk
        // both.
        for (const Range& range : ranges) {
            // Last is included, hence <=. The largest Last is 0xE0FFF, far from where the counter
            // would wrap. The final range alone makes 3968 documents.
            for (std::uint32_t cp = range.First; cp <= range.Last; ++cp) {
                // The character is tried at the start, inside a word and at the end. It has to
                // vanish, not fold as a space does: "Li" and "ving" must join into "Living".
                const std::string f = HexReference(cp);
                const std::optional<DeviceDescription> description =
                    DeviceNamed(f + "Li" + f + "ving" + f, "L" + f + "X");
                // These are ASSERTs so that a broken range reports its first code point and stops,
                // instead of printing thousands of failures.
                ASSERT_TRUE(description.has_value()) << HexReference(cp);
                ASSERT_EQ(description->FriendlyName, "Living") << HexReference(cp);
                ASSERT_EQ(description->ModelName, "LX") << HexReference(cp);
            }
        }
    }
    // Their neighbours stay: they are ordinary text.
    const std::uint32_t kept[] = {0x00AC, 0x00AE, 0x034E,  0x0350,  0x0606,  0x115E, 0x1161, 0x17B6,
                                  0x180A, 0x2010, 0x2070,  0x3163,  0x3165,  0xFE10, 0xFEFE, 0xFF9F,
                                  0xFFA1, 0xFFFC, 0x1D172, 0x1D17B, 0x1BCA4, 0xE1000};
    for (const std::uint32_t cp : kept) {
        // A and B on either side keep the character away from the ends, so trimming cannot affect
        // the result.
        const std::optional<DeviceDescription> description = DeviceNamed("A" + HexReference(cp) + "B", "");
        ASSERT_TRUE(description.has_value()) << HexReference(cp);
        std::string expected = "A";
        // The reader is given a reference but returns UTF-8, so the expected text is encoded here:
        // 0x00AC must come back as the bytes C2 AC between A and B.
        AppendUtf8ForTest(expected, cp);
        EXPECT_EQ(description->FriendlyName, expected + "B") << HexReference(cp);
    }
    // Raw UTF-8 too: a zero-width joiner, a tag, a soft hyphen, a Hangul filler
    // and a variation selector.
    const std::optional<DeviceDescription> raw = DeviceNamed("A\xE2\x80\x8D"
                                                             "B\xF3\xA0\x80\x81"
                                                             "C\xC2\xAD"
                                                             "D\xE3\x85\xA4"
                                                             "E\xEF\xB8\x8F",
                                                             "");
    ASSERT_TRUE(raw.has_value());
    // Each letter is followed by one invisible character, of 3, 4, 2, 3 and 3 bytes, so 20 bytes
    // shrink to 5.
    EXPECT_EQ(raw->FriendlyName, "ABCDE");
}

// Xml is a std::string and not a char pointer, so that a document can contain a NUL byte and keep
// its full length.
struct Refused {
    const char* Name;
    std::string Xml;
};

// Each document should have a single fault. The test sees just that it was refused, so a second
// fault would hide a reader that had stopped noticing the first.
std::vector<Refused> RefusedCases()
{
    // Inside a plain root this fragment is accepted, as similar cases in ReadCases show, so the
    // refusal comes from what is put around it.
    const std::string device = "<device><friendlyName>N</friendlyName></device>";
    // C0 BC is a two-byte spelling of '<' (0x3C), and ED A0 80 encodes the surrogate U+D800. In
    // "too deep", <device> stands one level past the limit. In the self-closed case, <a> fills the
    // levels up to the limit less one, <device/> and <b> stand at the limit, and <c/> inside <b>
    // is one past it, so an element without content must count as a level too.
    return {
        {"empty", ""},
        {"no device", "<root><friendlyName>N</friendlyName></root>"},
        {"a device elsewhere in the name", "<root><mydevice><friendlyName>N</friendlyName></mydevice></root>"},
        {"mismatched end tag", "<root>" + device + "</toor>"},
        {"end tag case differs", "<root>" + device + "</Root>"},
        {"unclosed root", "<root>" + device},
        {"unclosed field", "<root><device><friendlyName>N</device></root>"},
        {"stray end tag", device + "</root>"},
        {"two roots", "<root>" + device + "</root><root/>"},
        {"text after the root", "<root>" + device + "</root>x"},
        {"text before the root", "x<root>" + device + "</root>"},
        {"DOCTYPE", "<!DOCTYPE root [<!ENTITY a \"b\">]><root>" + device + "</root>"},
        {"DOCTYPE inside", "<root><!DOCTYPE x>" + device + "</root>"},
        {"unknown entity", "<root><device><friendlyName>&nbsp;</friendlyName></device></root>"},
        {"entity without semicolon", "<root><device><friendlyName>a &amp b</friendlyName></device></root>"},
        {"bare ampersand", "<root><device><friendlyName>a & b</friendlyName></device></root>"},
        {"reference to NUL", "<root><device><friendlyName>&#0;</friendlyName></device></root>"},
        {"reference to a control", "<root><device><friendlyName>&#x1B;</friendlyName></device></root>"},
        {"reference to a surrogate", "<root><device><friendlyName>&#xD800;</friendlyName></device></root>"},
        {"reference past Unicode", "<root><device><friendlyName>&#x110000;</friendlyName></device></root>"},
        {"huge reference", "<root><device><friendlyName>&#99999999999999999999;</friendlyName></device></root>"},
        {"empty reference", "<root><device><friendlyName>&#;&#x;</friendlyName></device></root>"},
        {"raw control byte", "<root><device><friendlyName>a\x01</friendlyName></device></root>"},
        {"NUL byte", "<root><device><friendlyName>a" + std::string(1, '\0') + "</friendlyName></device></root>"},
        {"invalid UTF-8", "<root><device><friendlyName>\xC3(</friendlyName></device></root>"},
        {"overlong UTF-8", "<root><device><friendlyName>\xC0\xBC</friendlyName></device></root>"},
        {"UTF-8 surrogate", "<root><device><friendlyName>\xED\xA0\x80</friendlyName></device></root>"},
        {"cut UTF-8 at the end", "<root>" + device + "</root>\xE2\x82"},
        {"unterminated comment", "<root>" + device + "<!-- x </root>"},
        {"double dash in a comment", "<root><!-- a -- b -->" + device + "</root>"},
        {"unterminated CDATA", "<root><device><friendlyName><![CDATA[x</friendlyName></device></root>"},
        {"CDATA outside the root", "<![CDATA[x]]><root>" + device + "</root>"},
        {"]]> in text", "<root><device><friendlyName>a]]>b</friendlyName></device></root>"},
        {"second XML declaration", "<root><?xml version='1.0'?>" + device + "</root>"},
        {"declaration not first", " " + Declaration + "<root>" + device + "</root>"},
        {"unterminated declaration", "<?xml version='1.0'<root>" + device + "</root>"},
        {"unterminated processing instruction", "<root><?pi " + device + "</root>"},
        {"attribute without value", "<root a>" + device + "</root>"},
        {"attribute without quotes", "<root a=1>" + device + "</root>"},
        {"attributes not apart", "<root a='1'b='2'>" + device + "</root>"},
        {"duplicate attribute", "<root a='1' a='2'>" + device + "</root>"},
        {"< in an attribute", "<root a='<'>" + device + "</root>"},
        {"bad entity in an attribute", "<root a='&x;'>" + device + "</root>"},
        {"unterminated attribute", "<root a='1>" + device + "</root>"},
        {"name starting with a digit", "<1root>" + device + "</1root>"},
        {"blank after <", "< root>" + device + "</root>"},
        {"unterminated start tag", "<root" + device},
        {"lone <", "<root><device><friendlyName>a < b</friendlyName></device></root>"},
        {"too deep", Repeat("<a>", MaxDescriptionDepth) + device + Repeat("</a>", MaxDescriptionDepth)},
        {"too deep by a self-closed element", Repeat("<a>", MaxDescriptionDepth - 1) + "<device/>" + Repeat("<b>", 1) +
                                                  "<c/>" + "</b>" + Repeat("</a>", MaxDescriptionDepth - 1)},
        {"very deep, unclosed", Repeat("<a>", 60000)},
        {"over the size limit", "<root>" + device + "<!--" + std::string(MaxDescriptionBytes, 'x') + "--></root>"},
    };
}

TEST(ReadDeviceDescription, RefusesDocumentsThatAreNotWellFormed)
{
    for (const Refused& c : RefusedCases()) {
        SCOPED_TRACE(c.Name);
        // An EXPECT, so one document wrongly accepted does not keep the rest of the table from
        // being tried.
        EXPECT_FALSE(ReadDeviceDescription(c.Xml).has_value());
    }
}

TEST(ReadDeviceDescription, NestingUpToTheLimitIsRead)
{
    // The <a> elements take levels 1 to the limit less 2, <device> the next and <friendlyName> the
    // limit itself. The subtraction is unsigned, so the limit must be at least 2.
    const std::size_t around = MaxDescriptionDepth - 2; // <device> and <friendlyName> are two more
    const std::string xml =
        Repeat("<a>", around) + "<device><friendlyName>Deep</friendlyName></device>" + Repeat("</a>", around);
    const std::optional<DeviceDescription> description = ReadDeviceDescription(xml);
    ASSERT_TRUE(description.has_value());
    EXPECT_EQ(description->FriendlyName, "Deep");
}

TEST(ReadDeviceDescription, ADocumentOfTheLimitIsReadAndOneByteMoreIsNot)
{
    // The filler goes in a comment, where it adds bytes without adding to a field or to the depth.
    const std::string open = "<root><device><friendlyName>Big</friendlyName></device><!--";
    const std::string close = "--></root>";
    const std::string xml = open + std::string(MaxDescriptionBytes - open.size() - close.size(), 'x') + close;
    // Guards the arithmetic above: if the size were off by one, the checks below would no longer
    // test the boundary.
    ASSERT_EQ(xml.size(), MaxDescriptionBytes);
    ASSERT_TRUE(ReadDeviceDescription(xml).has_value());
    EXPECT_EQ(ReadDeviceDescription(xml)->FriendlyName, "Big");
    // A blank after the root is otherwise allowed, as ReadCases shows, so the extra byte can be
    // refused for the size alone.
    EXPECT_FALSE(ReadDeviceDescription(xml + " ").has_value());
}

TEST(ReadDeviceDescription, FieldsAreCutAtTheLimitOnACharacterBoundary)
{
    // 'a' then two-byte characters: the limit falls inside one of them.
    const std::string name = "a" + Repeat("\xC3\xA9", MaxDescriptionFieldBytes);
    // A field that is too long is shortened and does not cause a refusal. The whole document still
    // has to fit within MaxDescriptionBytes, or this would fail for another reason.
    const std::optional<DeviceDescription> description =
        ReadDeviceDescription("<root><device><friendlyName>" + name + "</friendlyName><modelName>" +
                              std::string(5000, 'm') + "</modelName></device></root>");
    ASSERT_TRUE(description.has_value());
    // The result is one byte short of the limit because half a character must not be kept. With a
    // limit of 8, 'a' and three pairs make 7 bytes and the fourth pair would end at byte 9. This
    // expectation needs an even limit; with an odd one the pairs would fit exactly.
    EXPECT_EQ(description->FriendlyName, name.substr(0, MaxDescriptionFieldBytes - 1));
    // One-byte characters can be cut anywhere, so the limit is filled exactly. The 5000 letters
    // must stay more than the limit for a cut to happen.
    EXPECT_EQ(description->ModelName, std::string(MaxDescriptionFieldBytes, 'm'));
}

// Inputs built to make a careless reader slow or deep: each is answered, and
// the many-attribute one is read in full.
TEST(ReadDeviceDescription, HostileDocumentsAreAnswered)
{
    std::string attributes = "<root";
    // The 60 spare bytes hold the last attribute, 10 bytes plus the digits of its number, and the
    // 40 bytes of closing text, so the document stays within the size limit.
    for (int i = 0; attributes.size() + 60 < MaxDescriptionBytes; ++i) {
        // The names must differ, since a duplicate attribute is refused. That makes a reader
        // compare each name with many others, and each value also has a reference to decode.
        attributes += " a" + std::to_string(i) + "='&amp;'";
    }
    attributes += "><device><uuid>ok</uuid></device></root>";
    const std::optional<DeviceDescription> many = ReadDeviceDescription(attributes);
    ASSERT_TRUE(many.has_value());
    // The uuid comes after all the attributes, so finding it shows that the long start tag was
    // read to its end.
    EXPECT_EQ(many->Uuid, "ok");

    // The tags take 30 bytes, so the document is 70 bytes under the limit and is refused for its
    // content, not its size.
    const std::string ampersands = "<root><device>" + std::string(MaxDescriptionBytes - 100, '&') + "</device></root>";
    EXPECT_FALSE(ReadDeviceDescription(ampersands).has_value());
    const std::string lessThans = "<root><device>" + std::string(MaxDescriptionBytes - 100, '<') + "</device></root>";
    EXPECT_FALSE(ReadDeviceDescription(lessThans).has_value());
    // No "-->" ever follows, so a reader that looked for the end again from each of the 16000
    // openings would scan the rest of the text each time.
    const std::string comments = "<root>" + Repeat("<!--", 16000) + "</root>";
    EXPECT_FALSE(ReadDeviceDescription(comments).has_value());
}

} // namespace
} // namespace brisvane
