// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON reader's member names: duplicates are refused at any depth and after unescaping, and nothing else is.
#include <gtest/gtest.h>

#include "Json.h"

namespace tl::service::test {
namespace {

// An object with the names n0 … n(count-1), each holding its index, and optionally a final extra name.
std::string manyNames(int count, const std::string &extra = {}) {
    std::string text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":" + std::to_string(i);
    if (!extra.empty())
        text += ",\"" + extra + "\":0";
    return text + "}";
}

TEST(Json, DuplicateMemberNames) {
    struct Case {
        const char *name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"same name twice", R"({"a":1,"a":2})", false},
        {"same name once escaped", R"({"a":1,"\u0061":2})", false},
        {"duplicate in a nested object", R"({"o":{"x":1,"y":2,"x":3}})", false},
        {"same name in sibling objects", R"({"a":{"x":1},"b":{"x":2}})", true},
        {"same name in array elements", R"([{"a":1},{"a":1}])", true},
        {"a name and its prefix", R"({"ab":1,"a":2,"abc":3})", true},
        {"many distinct names", manyNames(15000), true},
        {"first name again at the end of many", manyNames(15000, "n0"), false},
        {"middle name again at the end of many", manyNames(15000, "n7321"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.accepted) {
            EXPECT_THROW(Json::parse(c.text), JsonError);
            continue;
        }
        EXPECT_NO_THROW(Json::parse(c.text));
    }
    const Json many = Json::parse(manyNames(15000));
    ASSERT_EQ(many.members().size(), 15000u);
    EXPECT_EQ(many.members()[9999].first, "n9999") << "members keep their order";
    EXPECT_EQ(many.find("n14999")->integer(), 14999);
}

} // namespace
} // namespace tl::service::test
