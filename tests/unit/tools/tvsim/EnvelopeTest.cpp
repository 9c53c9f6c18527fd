/*
 * Checks how DecodeEnvelope turns a request path and an XML body into a typed request or an error
 * text. Small builders make the bodies as plain strings, so a test can put a good or bad value
 * between the tags. Accepted requests go through Decode, which reports a refusal and hands on the
 * request for field checks. Refused ones go to DecodeEnvelope directly from a table, which expects
 * no request and a non-empty error. Path, api type and name have to agree before a request is
 * accepted.
 */
#include "tools/tvsim/Envelope.h"

#include <gtest/gtest.h>

#include <string>

namespace tvsim {
namespace {

const std::string Xml = R"(<?xml version="1.0" encoding="utf-8"?>)";

// The key goes in unescaped, so markup in it becomes part of the XML: 12<34 makes a body that is
// not well-formed.
std::string Hello(const std::string& key)
{
    return Xml + R"(<envelope><api type="pairing"><name>hello</name><value>)" + key +
           "</value><port></port></api></envelope>";
}

// Takes the code as text, so that a test can also send what no integer would print, such as 24
// with a trailing space.
std::string KeyInput(const std::string& code)
{
    return Xml + R"(<envelope><api type="command"><name>HandleKeyInput</name><value>)" + code +
           "</value></api></envelope>";
}

std::string Drag(const std::string& value)
{
    return Xml + R"(<envelope><api type="event"><name>DragMode</name><value>)" + value + "</value></api></envelope>";
}

std::string TouchMove(const std::string& x, const std::string& y)
{
    return Xml + R"(<envelope><api type="command"><name>HandleTouchMove</name><x>)" + x + "</x><y>" + y +
           "</y></api></envelope>";
}

const std::string ShowKey = Xml + R"(<envelope><api type="pairing"><name>showKey</name></api></envelope>)";
const std::string Cursor = Xml + R"(<envelope><api type="event"><name>CursorVisible</name>)"
                                 R"(<value>true</value><mode>auto</mode></api></envelope>)";
const std::string Click = Xml + R"(<envelope><api type="command"><name>HandleTouchClick</name></api></envelope>)";

// A refusal is not fatal here: path, body and error are reported and a default request is
// returned, so the caller's own checks still run without reading an empty optional.
ParsedRequest Decode(const std::string& path, const std::string& body)
{
    const DecodedEnvelope decoded = DecodeEnvelope(path, body);
    EXPECT_TRUE(decoded.Request.has_value()) << path << " " << body << ": " << decoded.Error;
    return decoded.Request.value_or(ParsedRequest{});
}

TEST(Envelope, TheSevenRequestsAsTheRemoteSendsThem)
{
    const ParsedRequest hello = Decode("/udap/api/pairing", Hello("123456"));
    EXPECT_EQ(hello.Kind, RequestKind::PairingHello);
    EXPECT_EQ(hello.PairingKey, "123456");

    EXPECT_EQ(Decode("/udap/api/pairing", ShowKey).Kind, RequestKind::ShowKey);

    const ParsedRequest key = Decode("/udap/api/command", KeyInput("412"));
    EXPECT_EQ(key.Kind, RequestKind::KeyInput);
    EXPECT_EQ(key.Code, 412);

    const ParsedRequest cursor = Decode("/udap/api/event", Cursor);
    EXPECT_EQ(cursor.Kind, RequestKind::CursorVisible);
    EXPECT_TRUE(cursor.On);

    // Both values are decoded, since a default request could already hold one of them and hide a
    // value that is not read.
    const ParsedRequest dragOn = Decode("/udap/api/event", Drag("true"));
    const ParsedRequest dragOff = Decode("/udap/api/event", Drag("false"));
    EXPECT_EQ(dragOn.Kind, RequestKind::DragMode);
    EXPECT_TRUE(dragOn.On);
    EXPECT_FALSE(dragOff.On);

    const ParsedRequest move = Decode("/udap/api/command", TouchMove("-12", "3"));
    EXPECT_EQ(move.Kind, RequestKind::TouchMove);
    EXPECT_EQ(move.X, -12);
    EXPECT_EQ(move.Y, 3);

    EXPECT_EQ(Decode("/udap/api/command", Click).Kind, RequestKind::TouchClick);
}

// The limits themselves are accepted; the refusal table takes the neighbours just past them,
// 2147483648 for a key and -2147483649 for a move.
TEST(Envelope, NumbersCoverTheWholeInt32Range)
{
    const ParsedRequest move = Decode("/udap/api/command", TouchMove("-2147483648", "2147483647"));
    EXPECT_EQ(move.X, INT32_MIN);
    EXPECT_EQ(move.Y, INT32_MAX);
    EXPECT_EQ(Decode("/udap/api/command", KeyInput("2147483647")).Code, INT32_MAX);
}

// An empty value element is a valid, empty key, while a hello with no value element is refused.
// Spaces are kept, and the byte E9 comes through unchanged although, followed by a t, it is not
// the UTF-8 that the XML declaration announces.
TEST(Envelope, PairingKeysArriveAsSent)
{
    EXPECT_EQ(Decode("/udap/api/pairing", Hello("")).PairingKey, "");
    EXPECT_EQ(Decode("/udap/api/pairing", Hello("a b")).PairingKey, "a b");
    EXPECT_EQ(Decode("/udap/api/pairing", Hello("\xE9t\xE9")).PairingKey, "\xE9t\xE9");
}

// Code 77 decodes although no name is known for it; the missing name changes the wording and not
// the result.
TEST(Envelope, DescribesRequestsForTheLog)
{
    EXPECT_EQ(Describe(Decode("/udap/api/command", KeyInput("24"))), "key 24 (Vol+)");
    EXPECT_EQ(Describe(Decode("/udap/api/command", KeyInput("77"))), "key 77 (unknown key)");
    EXPECT_EQ(Describe(Decode("/udap/api/command", TouchMove("-12", "3"))), "touch move -12,3");
    EXPECT_EQ(Describe(Decode("/udap/api/pairing", ShowKey)), "showKey");
}

struct BadCase {
    const char* Why;
    std::string Path;
    std::string Body;
};

// The truncated body keeps 80 characters, 38 of XML declaration and 42 of envelope, which cuts it
// inside the name, just after Handle. Paths are compared whole, so /udap/api/commands and a path
// with a query do not pass for /udap/api/command. A number may have a minus but no plus, space or
// fraction, and a key code must also be above zero.
TEST(Envelope, RefusesWhatTheTelevisionDoesNotUnderstand)
{
    const BadCase cases[] = {
        {"empty body", "/udap/api/command", ""},
        {"not XML", "/udap/api/command", "hello"},
        {"truncated", "/udap/api/command", KeyInput("24").substr(0, 80)},
        {"unclosed element", "/udap/api/command", Xml + "<envelope><api type=\"command\">"},
        {"other root", "/udap/api/command",
         Xml + "<envelop><api type=\"command\"><name>HandleTouchClick</name></api></envelop>"},
        {"two roots", "/udap/api/command", Click + "<envelope/>"},
        {"no api", "/udap/api/command", Xml + "<envelope><name>HandleTouchClick</name></envelope>"},
        {"unknown name", "/udap/api/command",
         Xml + "<envelope><api type=\"command\"><name>HandleTouchClicks</name></api></envelope>"},
        {"no name", "/udap/api/command", Xml + "<envelope><api type=\"command\"></api></envelope>"},
        {"type mismatch", "/udap/api/command",
         Xml + "<envelope><api type=\"event\"><name>HandleTouchClick</name></api></envelope>"},
        {"no type", "/udap/api/command", Xml + "<envelope><api><name>HandleTouchClick</name></api></envelope>"},
        {"wrong path for key", "/udap/api/event", KeyInput("24")},
        {"wrong path for hello", "/udap/api/command", Hello("1")},
        {"wrong path for cursor", "/udap/api/command", Cursor},
        {"unknown path", "/udap/api/commands", KeyInput("24")},
        {"path with query", "/udap/api/command?x=1", KeyInput("24")},
        {"root path", "/", KeyInput("24")},
        {"key not a number", "/udap/api/command", KeyInput("abc")},
        {"key empty", "/udap/api/command", KeyInput("")},
        {"key with space", "/udap/api/command", KeyInput("24 ")},
        {"key with plus", "/udap/api/command", KeyInput("+24")},
        {"key too big", "/udap/api/command", KeyInput("2147483648")},
        {"key zero", "/udap/api/command", KeyInput("0")},
        {"key negative", "/udap/api/command", KeyInput("-3")},
        {"drag neither", "/udap/api/event", Drag("yes")},
        {"drag upper case", "/udap/api/event", Drag("TRUE")},
        {"move without y", "/udap/api/command",
         Xml + "<envelope><api type=\"command\"><name>HandleTouchMove</name><x>1</x></api></envelope>"},
        {"move x fraction", "/udap/api/command", TouchMove("1.5", "0")},
        {"move y overflow", "/udap/api/command", TouchMove("0", "-2147483649")},
        {"hello without value", "/udap/api/pairing",
         Xml + "<envelope><api type=\"pairing\"><name>hello</name></api></envelope>"},
        {"key with <", "/udap/api/pairing", Hello("12<34")},
    };
    for (const BadCase& c : cases) {
        const DecodedEnvelope decoded = DecodeEnvelope(c.Path, c.Body);
        EXPECT_FALSE(decoded.Request.has_value()) << c.Why;
        // Refusing is not enough: the caller must get a reason as well.
        EXPECT_FALSE(decoded.Error.empty()) << c.Why;
    }
}

} // namespace
} // namespace tvsim
