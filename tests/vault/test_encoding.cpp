// SPDX-License-Identifier: GPL-3.0-or-later
#include "Vectors.h"

#include "vault/Asset.h"
#include "vault/Encoding.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

using namespace tl;
using namespace Qt::Literals::StringLiterals;

namespace {

// The text of the Problem that call raises, or "" when it raises none.
QString problemOf(const std::function<void()> &call) {
    // Only Problem is caught; an exception of an unrelated type leaves the helper and fails the
    // test. Callers compare the text with the expected constant, or with an empty string when the
    // call must succeed.
    try {
        call();
    } catch (const Problem &problem) {
        return problem.text();
    }
    return {};
}

TEST(Encoding, HexAndStrictParse) {
    // The length is passed because the literal starts with a zero byte; without it the array would
    // end there and be empty.
    EXPECT_EQ(hex(QByteArray("\x00\xab\xff", 3)), u"00abff"_s);
    EXPECT_EQ(hex({}), QString());

    // The field bytes is the number of decoded bytes the caller demands, not the length of the
    // text: 3 bytes need exactly 6 characters.
    struct Case {
        QString text;
        qsizetype bytes;
        std::optional<QByteArray> parsed; // nullopt: refused with checkKey
    };
    // Several refused texts have the right length, so only the digit check can catch them: "+1"
    // and the one with the non-ASCII digit are both two characters for one byte. They rule out a
    // general number parser that takes signs or foreign digits. A negative count is refused as
    // well.
    const Case cases[] = {
        {u"00abff"_s, 3, QByteArray("\x00\xab\xff", 3)},
        {u""_s, 0, QByteArray()},
        {u"0123456789abcdef"_s, 8, QByteArray("\x01\x23\x45\x67\x89\xab\xcd\xef", 8)},
        {u"00ABff"_s, 3, std::nullopt}, // upper case
        {u"abc"_s, 2, std::nullopt},    // length
        {u"00abff"_s, 2, std::nullopt}, // too long
        {u"00abf"_s, 3, std::nullopt},
        {u"0g"_s, 1, std::nullopt},
        {u" 0a"_s, 1, std::nullopt},
        {u"+1"_s, 1, std::nullopt},
        {u"0\u0661"_s, 1, std::nullopt}, // a non-ASCII digit
        {u""_s, 1, std::nullopt},
        {u"00"_s, -1, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " for " + std::to_string(c.bytes));
        if (c.parsed) {
            EXPECT_EQ(parseHex(c.text, c.bytes), *c.parsed);
        } else {
            EXPECT_EQ(problemOf([&] { parseHex(c.text, c.bytes); }), checkKey);
        }
    }

    // Each byte value once, so every pair of hexadecimal digits is written and read; Qt's toHex
    // serves as the independent reference for the writer.
    QByteArray every(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        every[i] = char(i);
    EXPECT_EQ(parseHex(hex(every), every.size()), every);
    EXPECT_EQ(hex(every), QString::fromLatin1(every.toHex()));
}

TEST(Encoding, DigestIsSha256Hex) {
    // The third input is 56 bytes long. SHA-256 padding needs at least 9 more, which makes 65 and
    // pushes the message into a second 64-byte block; the first two inputs stay within one.
    const std::pair<QByteArray, QString> cases[] = {
        {"abc", u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s},
        {"", u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_s},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         u"248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"_s},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(digest(input), expected) << input.toStdString();
}

TEST(Encoding, RandomAndUtf) {
    EXPECT_EQ(random(0), QByteArray());
    const QByteArray a = random(32), b = random(32);
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
    // Six bytes for three characters: two for the u with diaeresis, one for the slash, three for
    // the quotation mark.
    EXPECT_EQ(utf(u"\u00fc/\u201c"_s), QByteArray("\xc3\xbc/\xe2\x80\x9c"));
}

TEST(Encoding, DeriveMatchesVectors) {
    const json::Object formats = test::readVectors(u"formats.json"_s);
    const json::Array &entries = formats.array(u"derive"_s);
    // The count is exact, so adding or dropping an entry in formats.json needs a change here too;
    // it also keeps an empty list from passing the loop.
    ASSERT_EQ(entries.size(), 3u);
    for (const json::Value &entry : entries) {
        const json::Object &vector = entry.toObject();
        SCOPED_TRACE(vector.string(u"label"_s).toStdString());
        const QByteArray root = test::hexMember(vector, u"root"_s);
        // The one-step function and the reusable Derivation are each held against the stored key,
        // so they cannot drift together unnoticed.
        EXPECT_EQ(hex(derive(root, vector.string(u"label"_s))), vector.string(u"key"_s));
        EXPECT_EQ(hex(Derivation(root).key(vector.string(u"label"_s))), vector.string(u"key"_s));
    }
}

// One derivation for many labels gives, byte for byte, what deriving each from the root gives: labels
// on both sides of SHA-256's 64-byte block and of the room its padding needs, and the labels of a
// store's sealed files, one after another from one derivation.
TEST(Encoding, OneDerivationGivesWhatDeriveGivesForEveryLabel) {
    for (const qsizetype rootSize : {32, 0, 64, 65, 100}) {
        const QByteArray root = random(rootSize);
        // Built once per root and then used for every label below, so state left over from one
        // label would show as a wrong key for a later one. derive starts from the root each time
        // and is the reference.
        const Derivation derivation(root);
        QStringList labels = {QString(), u"\u00fc/\u201c"_s};
        // 55 bytes plus the 9 that padding needs at least fill a 64-byte block exactly, and 56
        // spill into the next; 119 and 120 do the same at 128. The other sizes lie around the
        // block edges themselves or well past them.
        for (const int size : {1, 54, 55, 56, 63, 64, 65, 119, 120, 128, 300})
            labels.append(QString(size, u'a'));
        const QString context = u"tl1|ws-94462040d58384af63e8467364aeac7c|hybrid|"_s;
        // These labels are 191 characters long while the number has one digit and 192 from 10 on,
        // so they span several blocks and change length partway through the run.
        for (int i = 0; i < 50; ++i)
            labels.append(u"local|"_s + context + hex(random(16)) + u"|vault|"_s + QString::number(i) + u'|' +
                          hex(random(32)) + u"|656051e03cd6374569bd62aba44e99dc"_s);
        for (const QString &label : labels)
            EXPECT_EQ(derivation.key(label), derive(root, label)) << rootSize << ' ' << label.toStdString();
    }
}

TEST(Encoding, Base64) {
    // Covers every remainder modulo 3 and with it each form of padding: 3 bytes give no "=", 4
    // bytes give two and 5 bytes give one. The encoder is checked against Qt, the decoder against
    // the encoder.
    for (int n = 0; n < 70; ++n) {
        const QByteArray bytes = random(n);
        EXPECT_EQ(base64(bytes), bytes.toBase64());
        EXPECT_EQ(unbase64(base64(bytes)), bytes) << n;
    }
    // Many refused texts are a multiple of four characters long, so the length check alone would
    // let them through. The last one passes its size explicitly, as the zero byte would otherwise
    // cut it to "QU" and turn it into another length case.
    const std::pair<QByteArray, std::optional<QByteArray>> cases[] = {
        {"", QByteArray()},
        {"QQ==", QByteArray("A")},
        {"QUI=", QByteArray("AB")},
        {"QUJD", QByteArray("ABC")},
        {"+/+/", QByteArray("\xfb\xff\xbf", 3)},
        {"AAAA", QByteArray(3, '\0')},
        {"QQ=", std::nullopt}, // length
        {"QQ", std::nullopt},
        {"QUJDQ", std::nullopt},
        {"Q===", std::nullopt}, // three pad characters
        {"====", std::nullopt},
        {"QQ=A", std::nullopt}, // '=' inside
        {"Q=Q=", std::nullopt},
        {"QQ==QUJD", std::nullopt},
        {"QU I", std::nullopt}, // white space
        {" QUJ", std::nullopt},
        {"QUJ ", std::nullopt},
        {"QUJD\nQUJ", std::nullopt}, // line break
        {"QUJDQUJD\r\n", std::nullopt},
        {"QUJ-", std::nullopt}, // URL-safe alphabet
        {"QUJ_", std::nullopt},
        {"QUJ*", std::nullopt},
        {QByteArray("QU\0D", 4), std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(unbase64(text), expected) << text.toStdString();
}

// Every byte outside the alphabet, at every position of an inner and of the final group, is refused;
// '=' only where it pads.
TEST(Encoding, Base64RefusesEachForeignByteAnywhere) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QByteArray valid = "QUJDQUJD";
    // The view stops at 64 because the array also holds the terminating zero; counted as a letter,
    // the zero byte would be skipped by the loop below and go untested.
    const QByteArrayView letters(alphabet, 64);
    for (int b = 0; b < 256; ++b) {
        const char c = char(b);
        if (letters.contains(c))
            continue;
        // The eight positions cover both groups of four: 0 to 3 are the inner one, 4 to 7 the
        // final one, which a decoder may handle separately because of padding.
        for (qsizetype i = 0; i < valid.size(); ++i) {
            QByteArray text = valid;
            text[i] = c;
            // Only "QUJDQUJ=" may pass; "QUJDQU=D" has its "=" before a letter. In the accepted
            // text the J stands for the bits 001001, of which the last two are left over, so the
            // decoder must not insist that leftover bits are zero.
            const bool padding = c == '=' && i == 7;
            EXPECT_EQ(unbase64(text).has_value(), padding) << "byte " << b << " at " << i;
        }
    }
    EXPECT_EQ(unbase64("QUJDQUI="), QByteArray("ABCAB"));
    EXPECT_EQ(unbase64("QUJDQQ=="), QByteArray("ABCA"));
    // Each of the 64 characters in each position of an inner and of the final group, against Qt's decoder.
    for (const char c : letters) {
        for (qsizetype i = 0; i < valid.size(); ++i) {
            QByteArray text = valid;
            text[i] = c;
            // By default Qt's decoder skips characters it does not know, so it can serve as the
            // reference only because each text here consists of valid letters.
            EXPECT_EQ(unbase64(text), QByteArray::fromBase64(text)) << text.toStdString();
        }
    }
    // Long inputs: many groups before the last.
    for (const qsizetype n : {3000, 3001, 3002, 40028}) {
        // The sizes end in each kind of final group: 3000 divides by three and needs no padding,
        // 3001 leaves one byte and needs two "=", 3002 and 40028 leave two bytes and need one.
        const QByteArray bytes = random(n);
        EXPECT_EQ(unbase64(base64(bytes)), bytes) << n;
        QByteArray text = base64(bytes);
        // The foreign byte sits far from the final group: 3000 bytes make 4000 characters, and the
        // one at index 2000 is replaced. A decoder that checked only the end would miss it.
        text[text.size() / 2] = '.';
        EXPECT_EQ(unbase64(text), std::nullopt) << n;
    }
}

// The Asset tests below share these two values. They must be the project and mode that the context
// string in formats.json was made with, or ContextMatchesVectors fails.
const QString project = u"ws-94462040d58384af63e8467364aeac7c"_s;
const QString mode = u"hybrid"_s;

TEST(Asset, ContextMatchesVectors) {
    const json::Object formats = test::readVectors(u"formats.json"_s);
    const Asset asset = Asset::fromJson(formats.object(u"asset"_s));
    EXPECT_EQ(asset.revision, 12);
    EXPECT_EQ(asset.context(project, mode), formats.string(u"context"_s));
    // Pins the kind and the decimal revision as fields between bars, whatever else the stored
    // string contains.
    EXPECT_TRUE(asset.context(project, mode).contains(u"|vault|12|"_s));

    // The sealed file vector carries the fields in their written form.
    const json::Object sealed = json::parseObject(utf(formats.object(u"sealed_file"_s).string(u"json"_s)));
    // Compares written text and not parsed values, so the order of the members and the form of the
    // numbers count too.
    EXPECT_EQ(json::write(asset.fields()), json::write(sealed.object(u"asset"_s)));
    EXPECT_EQ(Asset::fromJson(asset.fields()), asset);
}

TEST(Asset, ContextRefusesInvalidAssets) {
    const Asset valid{u"dad1e9c08f0d184c8b7b7540fd4365c2"_s, kindNote,
                      u"628550a3e6f99cb9eb3066d6fd824d14378d89a376c6b77b59b03cb03524cb06"_s, 1};
    // The unchanged asset must pass first; otherwise the refusals below could come from a fault in
    // the base values and not from the change under test.
    EXPECT_EQ(problemOf([&] { valid.context(project, mode); }), QString());
    struct Case {
        const char *name;
        std::function<void(Asset &)> change;
        QString text;
    };
    // Each entry breaks one field, except the last, and names the error text expected: malformed
    // hexadecimal fields give checkKey, a bad kind or revision gives verificationFailed.
    const Case cases[] = {
        {"other kind", [](Asset &a) { a.kind = u"Vault"_s; }, verificationFailed},
        {"empty kind", [](Asset &a) { a.kind.clear(); }, verificationFailed},
        {"revision 0", [](Asset &a) { a.revision = 0; }, verificationFailed},
        {"negative revision", [](Asset &a) { a.revision = -3; }, verificationFailed},
        {"31-hex item", [](Asset &a) { a.item.chop(1); }, checkKey},
        {"upper-case item", [](Asset &a) { a.item = a.item.toUpper(); }, checkKey},
        {"short issuer", [](Asset &a) { a.issuer = a.issuer.left(32); }, checkKey},
        {"item checked first",
         [](Asset &a) {
             // Both fields are wrong here. Revision 0 alone gives verificationFailed, so getting
             // checkKey shows that the item is examined before the revision.
             a.item.chop(1);
             a.revision = 0;
         },
         checkKey},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case keeps one change from carrying over into the next.
        Asset asset = valid;
        c.change(asset);
        EXPECT_EQ(problemOf([&] { asset.context(project, mode); }), c.text) << c.name;
    }
}

TEST(Asset, JsonAndHash) {
    // Well-formed members: a 32-character item, a 64-character issuer, lower-case hexadecimal.
    const QByteArray item(32, 'a'), issuer(64, 'c');
    // The replacement is case-sensitive, so it fills in the capital placeholders and leaves the
    // member names "item" and "issuer" alone. It works on a copy because replace changes the array
    // in place.
    const auto object = [&](const QByteArray &members) {
        return json::parseObject(QByteArray(members).replace("ITEM", item).replace("ISSUER", issuer));
    };
    // The members are out of order and one is unknown: reading must accept both, and writing below
    // gives the four known members in their fixed order.
    const Asset asset =
        Asset::fromJson(object(R"({"revision":2,"issuer":"ISSUER","kind":"vault","item":"ITEM","extra":true})"));
    EXPECT_EQ(asset, (Asset{QString::fromLatin1(item), kindCredential, QString::fromLatin1(issuer), 2}));
    EXPECT_EQ(json::write(asset.fields()),
              R"({"item":")" + item + R"(","kind":"vault","issuer":")" + issuer + R"(","revision":2})");

    // The first five texts lack a member or give it the wrong type, the rest have a value out of
    // range. All must raise DecodeError while reading, before context could refuse the same values
    // with a Problem.
    for (const QByteArray text : {
             R"({"item":"ITEM","kind":"vault","issuer":"ISSUER"})",
             R"({"item":"ITEM","kind":"vault","issuer":"ISSUER","revision":"2"})",
             R"({"item":"ITEM","kind":"vault","issuer":"ISSUER","revision":2.5})",
             R"({"item":null,"kind":"vault","issuer":"ISSUER","revision":2})",
             R"({"kind":"vault","issuer":"ISSUER","revision":2})",
             // Members of the right type whose values are no asset's.
             R"({"item":"x","kind":"vault","issuer":"ISSUER","revision":2})",
             R"({"item":"ITEM","kind":"vault","issuer":"i","revision":2})",
             R"({"item":"ITEM","kind":"Vault","issuer":"ISSUER","revision":2})",
             R"({"item":"ITEM","kind":"vault","issuer":"ISSUER","revision":0})",
         })
        EXPECT_THROW(Asset::fromJson(object(text)), DecodeError) << text.toStdString();

    Asset other = asset;
    other.revision = 3;
    EXPECT_EQ(qHash(asset), qHash(Asset(asset)));
    // The equal copy collapses into one entry, while the asset that differs only in its revision
    // stays separate: 3 inserted, 2 kept.
    const QSet<Asset> set{asset, Asset(asset), other};
    EXPECT_EQ(set.size(), 2);
}

TEST(Content, EncodedSizeRule) {
    // {"title":"t","text":""} is 23 bytes.
    constexpr qsizetype overhead = 23;
    struct Case {
        const char *name;
        Content content;
        bool accepted;
    };
    // The limit applies to the encoded bytes, not to the characters. 20000 line breaks become
    // 40000 bytes of escapes, plus 23 is 40023. 19989 two-byte letters make 39978, plus 23 is
    // 40001, one too many. A title of spaces passes because nothing is trimmed.
    const Case cases[] = {
        {"exactly 40000 bytes", {u"t"_s, QString(Content::maximumBytes - overhead, u'a')}, true},
        {"40001 bytes", {u"t"_s, QString(Content::maximumBytes - overhead + 1, u'a')}, false},
        {"escapes count", {u"t"_s, QString(Content::maximumBytes / 2, u'\n')}, false},
        {"UTF-8 bytes count", {u"t"_s, QString((Content::maximumBytes - overhead) / 2 + 1, u'\u00fc')}, false},
        {"empty title", {QString(), u"x"_s}, false},
        {"empty text", {u"t"_s, QString()}, false},
        {"title of spaces", {u"   "_s, u"x"_s}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            const QByteArray encoded = c.content.encoded();
            EXPECT_LE(encoded.size(), Content::maximumBytes);
            EXPECT_EQ(Content::decode(encoded), c.content);
        } else {
            // Oversized content and an empty title or text are refused with the same text, so a
            // caller cannot tell them apart by it.
            EXPECT_EQ(problemOf([&] { c.content.encoded(); }), contentRule);
        }
    }
    // Confirms the hand-counted overhead: were it wrong, the first case would fall short of the
    // limit and the loop's upper bound would still accept it.
    EXPECT_EQ(cases[0].content.encoded().size(), Content::maximumBytes);
}

TEST(Content, EncodingAndDecoding) {
    const json::Object vector = test::readVectors(u"formats.json"_s).object(u"content"_s);
    const Content content{vector.string(u"title"_s), vector.string(u"text"_s)};
    // Non-ASCII characters stay as UTF-8 and the slash is not escaped; the control character gets
    // the long escape. The literal is split before "code" because its c would otherwise be read as
    // another digit of the hexadecimal escape in front of it.
    EXPECT_EQ(content.encoded(), QByteArray("{\"title\":\"Deploy key \xc2\xb7 \xc3\xbcn\xc3\xaf"
                                            "code/\xe2\x80\x9cquotes\xe2\x80\x9d\","
                                            "\"text\":\"s3cr3t\\nline two\\t\\u0001 / \\\\ end\"}"));
    EXPECT_EQ(Content::decode(content.encoded()), content);

    // Order does not matter to the reader and an unknown member is ignored, even one that holds an
    // array.
    EXPECT_EQ(Content::decode(R"({"text":"b","extra":[1],"title":"a"})"), (Content{u"a"_s, u"b"_s}));
    for (const QByteArray text : {R"({"title":"a"})", R"({"title":"a","text":1})", R"({"title":null,"text":"b"})",
                                  R"(["a","b"])", R"({"title":"a","text":"b")"})
        EXPECT_THROW(Content::decode(text), DecodeError) << text.toStdString();
}

// check raises exactly where decode does.
TEST(Content, CheckAgreesWithDecode) {
    // An empty text is accepted here although encoded refuses to write one, so the size and
    // emptiness rule binds writing only. Only members at the top level count: a nested "text"
    // neither clashes with the outer one nor stands in for it. A repeated member, a byte that is
    // not UTF-8 and a raw control character are all refused.
    const std::pair<QByteArray, bool> cases[] = {
        {R"({"title":"a","text":"b"})", true},
        {R"({"text":"b","extra":[1],"title":"a"})", true},
        {R"({"title":"a","text":"line\nbreak \u00e9"})", true},
        {R"({"title":"a","text":""})", true},
        {R"({"title":"a","inner":{"text":1},"text":"b"})", true},
        {R"({"title":"a"})", false},
        {R"({"text":"b"})", false},
        {R"({"title":"a","text":1})", false},
        {R"({"title":"a","text":null})", false},
        {R"({"title":null,"text":"b"})", false},
        {R"({"title":1,"text":"b"})", false},
        {R"({"title":"a","inner":{"text":"b"}})", false},
        {R"({"title":"a","text":"b","text":"c"})", false},
        {R"(["a","b"])", false},
        {R"({"title":"a","text":"b")", false},
        {"{\"title\":\"a\",\"text\":\"\xff\"}", false},
        {"{\"title\":\"a\",\"text\":\"a\x01\"}", false},
        {"", false},
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(text.toStdString());
        if (valid) {
            // Both functions run on the same bytes in each branch, so a change to the rules of one
            // that is not made in the other fails here.
            EXPECT_NO_THROW(Content::decode(text));
            EXPECT_NO_THROW(Content::check(text));
        } else {
            EXPECT_THROW(Content::decode(text), DecodeError);
            EXPECT_THROW(Content::check(text), DecodeError);
        }
    }
}

} // namespace
