// SPDX-License-Identifier: GPL-3.0-or-later
#include "vault/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// Feeds fixed texts to the JSON reader and writer and checks results, refusals and error wording.
// Most tests walk a table of rows, with a trace naming the row under test, so one failing row does
// not hide the rest. Accepted texts go through parse or parseObject and are compared by value, or
// as the bytes that write gives back. Refused texts must end in DecodeError. The later tests read
// members through the typed getters of json::Object, which add their own checks of kind and range.
// The tests share no state and can run in any order.
struct RoundTrip {
    QByteArray input;
    // Compared byte for byte, so spacing, escapes and number spelling all count.
    QByteArray written;
};

// Each valid text is read and written back in the compact, ordered form.
TEST(Json, ParseThenWrite) {
    // Integers stay exact up to the ends of the signed 64-bit range. 9223372036854775808 is 2^63,
    // one past the top, so it becomes a double, and the added ".0" makes it read back as one.
    // Control characters below 0x20 are written as escapes, while 0x7f, slashes and non-ASCII
    // characters are written as they are.
    const RoundTrip cases[] = {
        {R"({"b":1,"a":[true,false,null]})", R"({"b":1,"a":[true,false,null]})"},
        {" \t\r\n{ \"a\" : 1 , \"c\" : { } , \"d\" : [ ] }\n", R"({"a":1,"c":{},"d":[]})"},
        {R"("\u00e9\u20AC\ud83d\ude00")", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {"\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        {R"("a\/b/c")", R"("a/b/c")"},
        {R"("\b\f\n\r\t\"\\")", R"("\b\f\n\r\t\"\\")"},
        {R"("\u0000\u0001\u001F\u007f")", "\"\\u0000\\u0001\\u001f\x7f\""},
        {"9007199254740993", "9007199254740993"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9223372036854775808.0"},
        {"-0", "0"},
        {"1.5", "1.5"},
        {"0.1", "0.1"},
        {"1E2", "100.0"},
        {"-2.5e-3", "-0.0025"},
        {"[1e300]", "[1e+300]"},
        {R"("")", R"("")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        // An unexpected Failure is recorded against this row and the loop goes on; uncaught, it
        // would end the test and leave the later rows unchecked.
        try {
            const json::Value value = json::parse(c.input);
            EXPECT_EQ(json::write(value), c.written);
            // Comparing values as well as bytes shows that the written form loses nothing, such as
            // the kind of a number.
            EXPECT_EQ(json::parse(json::write(value)), value);
        } catch (const Failure &failure) {
            ADD_FAILURE() << failure.what();
        }
    }
}

TEST(Json, RepeatedMemberNamesReadTheSameInEveryObject) {
    // The objects of an array repeat names, escaped or not, and other objects nest among them.
    const json::Value value = json::parse(R"([{"ab":1,"c":{"ab":2}},{"a\u0062":3,"c":{"x":4}},{"ab":5}])");
    const json::Array &array = value.toArray();
    // Fatal on purpose: the lines below index up to 2 and would read past the end of a shorter
    // array.
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0].toObject().integer(u"ab"_s), 1);
    // The inner "ab" is 2 although the object around it has an "ab" of 1.
    EXPECT_EQ(array[0].toObject().object(u"c"_s).integer(u"ab"_s), 2);
    EXPECT_EQ(array[1].toObject().integer(u"ab"_s), 3);
    EXPECT_EQ(array[1].toObject().object(u"c"_s).integer(u"x"_s), 4);
    EXPECT_EQ(array[2].toObject().integer(u"ab"_s), 5);
    // Both earlier objects had a "c"; a name met there must not show up in an object that lacks
    // it.
    EXPECT_FALSE(array[2].toObject().contains(u"c"_s));
}

TEST(Json, RejectsMalformedTexts) {
    // The brackets are balanced, so depth is the only reason to refuse this text.
    const QByteArray deep513 = QByteArray(513, '[') + QByteArray(513, ']');
    const QByteArray cases[] = {
        "",
        "   ",
        "nul",
        "tru",
        "True",
        "NaN",
        "Infinity",
        "'a'",
        "{a:1}",
        R"({"a":1,"a":2})", // duplicate member
        R"({"a":{"x":1},"b":0,"a":{"x":1}})",
        R"([{"a":1},{"a":1,"a":2}])",         // a name met before, then twice in one object
        R"([{"ab":1},{"ab":1,"a\u0062":2}])", // the same name escaped
        "[1,]",
        R"({"a":1,})",
        "[,1]",
        "[1 2]",
        R"({"a" 1})",
        R"({"a":})",
        "{",
        "[",
        "01",
        "-01",
        "00",
        "1.",
        ".5",
        "+1",
        "1e",
        "1e+",
        "-",
        "0x10",
        "1e400",
        "-1e400", // not finite
        "[1] x",
        "[1][2]",
        "{}}",
        "1 2",
        "\"abc",
        R"("\x")",
        R"("\u12")",
        R"("\u12G4")",
        "\"a\x01z\"",
        "\"tab\there\"",
        "\"line\nbreak\"", // raw control characters
        R"("\ud800")",
        R"("\udc00")",
        R"("\ud800\u0041")",
        R"("\ud800x")", // lone surrogates
        "\"\xc3\x28\"",
        "\"\xc0\xaf\"",
        "\"\xe0\x80\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe2\x82\"",
        "\"\xff\"",
        "\"\x80\"",       // invalid UTF-8
        "\xef\xbb\xbf{}", // byte order mark
        deep513,
    };
    for (const auto &text : cases) {
        // The nested text is 1026 bytes long, so only the start of each text goes into the trace.
        SCOPED_TRACE(text.left(40).toStdString());
        EXPECT_THROW(json::parse(text), DecodeError);
    }
    // One level less is accepted, which pins the limit at exactly 512 open arrays.
    const QByteArray deep512 = QByteArray(512, '[') + QByteArray(512, ']');
    EXPECT_NO_THROW(json::parse(deep512));
}

// A text of many small values would cost the reader far more than its size: every value and member
// name counts, the enclosing array included.
TEST(Json, RefusesTextsOfMoreValuesThanTheLimit) {
    // Builds an array of count copies of the element. For "0" and 3 it gives "[0,0,0]", 7 bytes,
    // within the 3 * 2 + 2 = 8 reserved.
    const auto array = [](QByteArrayView element, qsizetype count) {
        QByteArray text = "[";
        text.reserve(count * (element.size() + 1) + 2);
        for (qsizetype i = 0; i < count; ++i) {
            if (i)
                text += ',';
            text += element;
        }
        return text + ']';
    };
    // One value is set aside for the enclosing array. With a limit of 10 this would give 3
    // objects, counting 1 + 3 * 3 = 10, which just fits; a fourth would make 13. When the division
    // leaves a remainder, one more object still goes over.
    const qsizetype objects = (json::maximumValues - 1) / 3; // an object, its member's name and value
    // These elements plus the array itself reach the limit exactly; the next line goes one over.
    EXPECT_NO_THROW(json::parse(array("0", json::maximumValues - 1)));
    EXPECT_THROW(json::parse(array("0", json::maximumValues)), DecodeError);
    EXPECT_NO_THROW(json::parse(array(R"({"a":0})", objects)));
    EXPECT_THROW(json::parse(array(R"({"a":0})", objects + 1)), DecodeError);
}

// Long strings are scanned many bytes at a time: each kind of byte that needs a look of its own is
// placed at every offset of strings long enough to cross each block boundary.
TEST(Json, StringBytesAtEveryOffset) {
    struct Insert {
        const char *name;
        QByteArray bytes;          // as written inside the string
        std::optional<QString> as; // what it reads as; nullopt when the string is refused
    };
    // The NUL row gives its length explicitly, because a QByteArray made from a C string stops at
    // the first NUL and would insert nothing, leaving a valid string.
    const Insert inserts[] = {
        {"quote escape", R"(\")", u"\""_s},
        {"backslash escape", R"(\\)", u"\\"_s},
        {"unicode escape", R"(\u00e9)", u"\u00e9"_s},
        {"two-byte UTF-8", "\xc3\xa9", u"\u00e9"_s},
        {"four-byte UTF-8", "\xf0\x9f\x98\x80", u"\U0001F600"_s},
        {"space", " ", u" "_s},
        {"DEL", "\x7f", u"\x7f"_s},
        {"tilde", "~", u"~"_s},
        {"control", "\x1f", std::nullopt},
        {"NUL", QByteArray(1, '\0'), std::nullopt},
        {"line break", "\n", std::nullopt},
        {"lone continuation", "\x80", std::nullopt},
        {"cut sequence", "\xe2\x82", std::nullopt},
        {"invalid lead", "\xff", std::nullopt},
    };
    // The lengths sit on and around 16, 32 and 64. They count the filler only; the inserted bytes
    // come on top.
    for (const qsizetype length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 130}) {
        // Offset equal to length is included, so the insert also lands right before the closing
        // quote, where a cut sequence has no following byte to lean on.
        for (qsizetype offset = 0; offset <= length; ++offset) {
            for (const Insert &insert : inserts) {
                SCOPED_TRACE(testing::Message() << insert.name << " at " << offset << " of " << length);
                // The filler differs on each side, so text lost, repeated or moved around the
                // insert shows up. Length 16 at offset 15 gives fifteen a's, the insert and one b.
                const QByteArray text =
                    '"' + QByteArray(offset, 'a') + insert.bytes + QByteArray(length - offset, 'b') + '"';
                if (insert.as) {
                    const QString expected = QString(offset, u'a') + *insert.as + QString(length - offset, u'b');
                    try {
                        EXPECT_EQ(json::parse(text).toString(), expected);
                    } catch (const Failure &failure) {
                        ADD_FAILURE() << failure.what();
                    }
                } else {
                    EXPECT_THROW(json::parse(text), DecodeError);
                }
            }
        }
        // Unterminated at every length, and a closing quote that is the very last byte.
        EXPECT_THROW(json::parse('"' + QByteArray(length, 'a')), DecodeError) << length;
        EXPECT_EQ(json::parse('"' + QByteArray(length, 'a') + '"').toString(), QString(length, u'a'));
    }
}

// One top-level string member may come back as its bytes in the text, when it has no escapes.
TEST(Json, ParseObjectKeepingGivesTheBytesOfOneMember) {
    struct Case {
        QByteArray text;
        // Empty when the member is absent, is not a string or has escapes; an empty string still
        // counts as kept, with size 0.
        std::optional<QByteArray> kept;
        json::Value::Type left; // the member's value in the object
    };
    const Case cases[] = {
        {R"({"a":1,"box":"QUJD"})", "QUJD", json::Value::Type::Null},
        {R"({"box" : "QUJD" ,"a":1})", "QUJD", json::Value::Type::Null},
        {R"({"box":""})", "", json::Value::Type::Null},
        {"{\"box\":\"\xc3\xa9\"}", "\xc3\xa9", json::Value::Type::Null},
        {R"({"box":"Q\u0055JD"})", std::nullopt, json::Value::Type::String},
        {R"({"box":7})", std::nullopt, json::Value::Type::Integer},
        {R"({"box":null})", std::nullopt, json::Value::Type::Null},
        {R"({"inner":{"box":"QUJD"},"a":1})", std::nullopt, json::Value::Type::Null}, // absent at the top
        {R"({"Box":"QUJD"})", std::nullopt, json::Value::Type::Null},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The kept bytes point into c.text, so that text must stay alive and unchanged while they
        // are used.
        const auto [object, kept] = json::parseObjectKeeping(c.text, u"box"_s);
        EXPECT_EQ(kept.has_value(), c.kept.has_value());
        // A mismatch was already reported above; this guard avoids dereferencing an empty
        // optional.
        if (kept && c.kept) {
            EXPECT_EQ(*kept, *c.kept);
            // A view into the text itself, not a copy.
            EXPECT_TRUE(kept->data() >= c.text.constData() && kept->data() + kept->size() <= c.text.constEnd());
        }
        // An absent member and one holding null both compare as Null here, so the table does not
        // tell them apart.
        const json::Value *value = object.find(u"box"_s);
        EXPECT_EQ(value ? value->type() : json::Value::Type::Null, c.left);
    }
    EXPECT_EQ(json::parseObjectKeeping(R"({"box":"Q\u0055JD"})", u"box"_s).first.string(u"box"_s), u"QUJD"_s);
    // The kept string is held to every rule of the others.
    const QByteArray refused[] = {
        R"({"box":"QUJD","box":"QUJD"})",
        "{\"box\":\"QU\nJD\"}",
        "{\"box\":\"QU\xffJD\"}",
        R"({"box":"QUJD)",
        R"({"box":"QUJD"} x)",
        R"(["box","QUJD"])",
        R"("box")",
    };
    // The last two rows are well-formed JSON, refused because the top level is not an object.
    for (const QByteArray &text : refused)
        EXPECT_THROW(json::parseObjectKeeping(text, u"box"_s), DecodeError) << text.toStdString();
}

TEST(Json, ErrorTextsNeverCarryTheText) {
    try {
        // The error comes right after the secret, where a message quoting the nearby text would
        // reveal it.
        json::parse(R"({"key":"hunter2-secret",})");
        FAIL() << "accepted a trailing comma";
    } catch (const DecodeError &error) {
        EXPECT_FALSE(error.text().contains(u"hunter2"_s));
    }
}

TEST(Json, NumbersKeepTheirKind) {
    const json::Object object = json::parseObject(
        R"({"big":9007199254740993,"over":9223372036854775808,"whole":2.0,"half":2.5,"huge":1e19,"min":-9223372036854775808})");
    EXPECT_EQ(object.find(u"big"_s)->type(), json::Value::Type::Integer);
    // This is 2^53 + 1, which a double cannot hold; a detour through one would change the last
    // digit.
    EXPECT_EQ(object.integer(u"big"_s), 9007199254740993LL);
    EXPECT_EQ(object.find(u"over"_s)->type(), json::Value::Type::Double);
    // A number written with a fraction part still reads as an integer when its value is whole; 2.5
    // below is refused.
    EXPECT_EQ(object.integer(u"whole"_s), 2);
    EXPECT_THROW(object.integer(u"half"_s), DecodeError);
    // Whole, but above the largest qint64, about 9.22e18.
    EXPECT_THROW(object.integer(u"huge"_s), DecodeError);
    EXPECT_THROW(object.integer(u"over"_s), DecodeError); // 2^63 is just outside
    EXPECT_EQ(object.integer(u"min"_s), std::numeric_limits<qint64>::min());
    EXPECT_DOUBLE_EQ(object.find(u"half"_s)->toDouble(), 2.5);
    // JSON has no spelling for NaN, so the writer throws instead of producing a text that the
    // reader would refuse.
    EXPECT_THROW(json::write(json::Value(std::numeric_limits<double>::quiet_NaN())), DecodeError);
}

TEST(Json, WriterKeepsInsertionOrder) {
    json::Object object{{u"z"_s, 1}, {u"a"_s, u"x"_s}};
    object.set(u"m"_s, json::Array{json::Value(), true});
    object.set(u"z"_s, 2); // replaced in place
    EXPECT_EQ(json::write(object), R"({"z":2,"a":"x","m":[null,true]})");
    // Removing a member leaves the others in their order.
    object.remove(u"a"_s);
    EXPECT_EQ(json::write(object), R"({"z":2,"m":[null,true]})");
    EXPECT_FALSE(object.contains(u"a"_s));
    EXPECT_EQ(json::write(json::Value(u"\u00fc\u201c"_s)), "\"\xc3\xbc\xe2\x80\x9c\"");
}

TEST(Json, ParseObjectRefusesOtherValues) {
    for (const QByteArray text : {"[]", "1", "\"a\"", "null"})
        EXPECT_THROW(json::parseObject(text), DecodeError) << text.toStdString();
}

// The record helpers name the member and never its value.
TEST(Json, ObjectHelpersReportTheMember) {
    const json::Object object = json::parseObject(
        R"({"active":null,"days":"secret-value","name":"n","flag":true,"list":[1],"inner":{"a":1},"count":3})");
    struct Case {
        std::function<void()> call;
        QString detail;
    };
    // A required getter reports null as missing, just like an absent name. The optional getters
    // accept both, yet still refuse a value of the wrong kind.
    const Case cases[] = {
        {[&] { object.boolean(u"absent"_s); }, u"missing “absent”"_s},
        {[&] { object.boolean(u"active"_s); }, u"missing “active”"_s},
        {[&] { object.integer(u"days"_s); }, u"“days” is not an integer"_s},
        {[&] { object.string(u"count"_s); }, u"“count” is not a string"_s},
        {[&] { object.boolean(u"name"_s); }, u"“name” is not a boolean"_s},
        {[&] { object.array(u"inner"_s); }, u"“inner” is not an array"_s},
        {[&] { object.object(u"list"_s); }, u"“list” is not an object"_s},
        {[&] { object.optionalString(u"flag"_s); }, u"“flag” is not a string"_s},
        {[&] { object.optionalInteger(u"days"_s); }, u"“days” is not an integer"_s},
        {[&] { object.optionalBool(u"count"_s); }, u"“count” is not a boolean"_s},
        {[&] { object.optionalArray(u"name"_s); }, u"“name” is not an array"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        try {
            c.call();
            // Reached only when the call returned normally; it records a failure without throwing,
            // so the next row still runs.
            ADD_FAILURE() << "no error";
        } catch (const DecodeError &error) {
            // Only a part of the message is compared, so other words may stand around the detail.
            EXPECT_TRUE(error.text().contains(c.detail)) << error.what();
            EXPECT_FALSE(error.text().contains(u"secret-value"_s));
        }
    }
    EXPECT_EQ(object.string(u"name"_s), u"n"_s);
    EXPECT_TRUE(object.boolean(u"flag"_s));
    EXPECT_EQ(object.array(u"list"_s).size(), 1u);
    EXPECT_EQ(object.object(u"inner"_s).integer(u"a"_s), 1);
    EXPECT_EQ(object.optionalInteger(u"count"_s), 3);
    EXPECT_EQ(object.optionalString(u"absent"_s), std::nullopt);
    EXPECT_EQ(object.optionalBool(u"active"_s), std::nullopt);
    // Arrays come back as a pointer, so null or absent gives nullptr where the other optional
    // getters give nullopt.
    EXPECT_EQ(object.optionalArray(u"active"_s), nullptr);
    EXPECT_NE(object.optionalArray(u"list"_s), nullptr);
}

} // namespace
