// SPDX-License-Identifier: GPL-3.0-or-later
// The account page over HTTP: registration from a mailed link, password reset by mail, the page's own
// sign-in, and what every answer carries (headers, form tokens, escaping).
#include <fstream>
#include <iterator>
#include <regex>

#include <SQLiteCpp/SQLiteCpp.h>

#include "AccountPage.h"
#include "Admin.h"
#include "Api.h"
#include "Crypto.h"
#include "Html.h"
#include "Sealing.h"
#include "Secrets.h"
#include "Store.h"

#include "Harness.h"

namespace tl::service::test {
namespace {

namespace fs = std::filesystem;

// Compared as one whole string, so even a reordered directive fails. With 'none' as the default,
// scripts are refused; data: lets the page embed the QR picture, and styles can come only from the
// service's own style sheet.
constexpr const char *policy = "default-src 'none'; style-src 'self'; img-src 'self' data:; form-action 'self'; "
                               "frame-ancestors 'none'";
// Has to satisfy each rule that the PasswordRules test exercises, because the other tests rely on
// its being accepted.
constexpr const char *goodPassword = "violet kettle harbour 93";
constexpr const char *mailedAnswer = "If an account exists, a link is on its way.";
// Used with regex_match, so the header must have exactly these attributes. Browsers accept the
// __Host- prefix only with Secure, with Path=/ and without a Domain.
const std::regex formCookie("__Host-tess-form=[0-9a-f]{64}; Path=/; Secure; HttpOnly; SameSite=Strict");
const std::regex tokenField("name=\"form_token\" value=\"([0-9a-f]{64})\"");
// The page shows the secret in groups parted by spaces, so the class allows a space; shownSecret()
// takes the spaces out.
const std::regex secretShown("<span class=\"secret\" id=\"secret\">([A-Z2-7 ]+)</span>");

// Copies what it needs out of the HTTP result, so a page can be compared long after later
// requests. A status of 0 means that no answer came.
struct Page {
    int status = 0;
    std::string body;
    httplib::Headers headers;
    std::string header(const std::string &name) const {
        const auto found = headers.find(name);
        // A missing header reads as an empty string, so expecting "" is how a test says that a
        // header must be absent.
        return found == headers.end() ? std::string() : found->second;
    }
};

// One browser: it keeps the cookies it is given and sends them back, and posts forms with the token of the
// last page it was shown.
class Visitor {
public:
    explicit Visitor(int port) : client_("127.0.0.1", port) { client_.set_read_timeout(30, 0); }

    Page get(const std::string &path) { return keep(client_.Get(path.c_str(), headers())); }
    // Takes the fields by value so that the token can be added. emplace() leaves a form_token that
    // the caller already supplied as it is. The token comes from an earlier page, so a test visits
    // a page with a form before it posts.
    Page post(const std::string &path, std::map<std::string, std::string> fields, bool withToken = true) {
        if (withToken)
            fields.emplace("form_token", token());
        return postAs(path, fields);
    }
    // Sends just the fields given and adds no token, which is what the tests of missing and
    // foreign tokens need.
    Page postAs(const std::string &path, const std::map<std::string, std::string> &fields) {
        std::string body;
        // The pairs go out in the map's key order, for example code=1&email=x%40example.com. Names
        // and values are percent-encoded, so control characters and broken UTF-8 reach the service
        // unharmed.
        for (const auto &[name, value] : fields)
            body += (body.empty() ? "" : "&") + httplib::detail::encode_query_param(name) + "=" +
                    httplib::detail::encode_query_param(value);
        return keep(client_.Post(path.c_str(), headers(), body, "application/x-www-form-urlencoded"));
    }
    // The token of the last page that had a form.
    std::string token() const { return token_; }
    // Drops both halves of the form check, the cookie and the token, but leaves last_ in place.
    void forget() {
        cookies_.clear();
        token_.clear();
    }
    std::map<std::string, std::string> cookies_;
    Page last_;

private:
    httplib::Headers headers() const {
        std::string cookie;
        for (const auto &[name, value] : cookies_)
            cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
        // Without cookies no Cookie header is sent at all, rather than an empty one.
        return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
    }
    // Every request passes through here, so cookies, token and last page stay in step. A result is
    // false only when no HTTP answer came; an answer such as 404 is still a result. On failure the
    // state is left as it was.
    Page keep(const httplib::Result &result) {
        EXPECT_TRUE(result);
        if (!result)
            return {};
        Page page{result->status, result->body, result->headers};
        // One answer may set several cookies, each in a Set-Cookie header of its own, so the whole
        // range is read.
        const auto [first, last] = result->headers.equal_range("Set-Cookie");
        for (auto it = first; it != last; ++it) {
            const std::string &field = it->second;
            const auto equals = field.find('=');
            // For "id=abc; Path=/" the '=' is at 2 and the ';' at 6, so the value starts at 3 and
            // has 6 - 2 - 1 = 3 characters. Without a ';' the length is huge and substr() stops at
            // the end.
            const std::string value = field.substr(equals + 1, field.find(';') - equals - 1);
            // A server deletes a cookie by setting it with no lifetime, so the cookie is dropped
            // here as a browser would do.
            if (field.find("Max-Age=0") != std::string::npos)
                cookies_.erase(field.substr(0, equals));
            else
                cookies_[field.substr(0, equals)] = value;
        }
        last_ = page;
        std::smatch found;
        // A page without a form, such as a redirect or the style sheet, leaves the earlier token
        // in place.
        if (std::regex_search(page.body, found, tokenField))
            token_ = found[1].str();
        return page;
    }

    httplib::Client client_;
    std::string token_;
};

class AccountPage : public ServiceTest {
protected:
    // Anyone at example.com may ask for a link on the page in these tests, unless a test restarts
    // the service with other options.
    void configure(Options &options) override { options.openRegistration = {"example.com"}; }

    // Reads the port at the moment of the call, so after a restart a new visitor is needed to be
    // sure of reaching the service.
    Visitor visitor() { return Visitor(service_->port()); }

    // The path of the newest link of that kind mailed to the address.
    std::string mailedLink(const std::string &email, const std::string &kind) {
        std::vector<fs::path> files;
        for (const auto &entry : fs::directory_iterator(fs::path(data()) / "outbox"))
            files.push_back(entry.path());
        // Newest first: several messages can go out within the second the file names tell.
        std::sort(files.begin(), files.end(),
                  [](const fs::path &a, const fs::path &b) { return fs::last_write_time(a) > fs::last_write_time(b); });
        // The link has to stand on a line of its own. Only the path is captured, since a Visitor
        // already knows the host and the port.
        const std::regex link("\nhttp://127\\.0\\.0\\.1:[0-9]+(/account/" + kind + "/[0-9a-f]{64})\n");
        for (const fs::path &file : files) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::smatch found;
            // The message must begin with this very To line, so the address has to be passed in
            // the form the mail carries. A newer message of another kind is passed over.
            if (text.rfind("To: " + email + "\n", 0) == 0 && std::regex_search(text, found, link))
                return found[1].str();
        }
        // Empty when nothing matches; a caller that expects mail has to check for it.
        return {};
    }
    std::size_t messages() const {
        const fs::path outbox = fs::path(data()) / "outbox";
        // Counts the files in the outbox, so a count taken before and after a step tells how many
        // messages the step sent.
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(outbox), fs::directory_iterator()));
    }
    std::string invite(const std::string &email) {
        inviteToRegister(where(), email, {}, options_.registrationLifetime);
        return mailedLink(normalEmail(email), "register");
    }
    bool accountExists(const std::string &email) {
        // Opens the database a second time beside the running service, so the answer comes from
        // what is stored and not from what a page claims.
        Store store(where(), Opening::existing);
        bool found = false;
        store.transact(Access::read, [&](Link &db) {
            auto row = query(db, "SELECT 1 FROM accounts WHERE email = ?", email);
            found = row.executeStep();
        });
        return found;
    }
    // The stored authenticator secrets, of links and of accounts.
    std::vector<std::string> storedSecrets() {
        Store store(where(), Opening::existing);
        std::vector<std::string> secrets;
        store.transact(Access::read, [&](Link &db) {
            // Emptied inside the callback, so the list stays right even if the transaction's body
            // runs more than once.
            secrets.clear();
            // UNION ALL keeps duplicates, so the size of the result is the number of rows. Links
            // for which no password has been chosen yet have no secret and are left out.
            auto row = query(db, "SELECT totp FROM account_links WHERE totp IS NOT NULL UNION ALL SELECT totp FROM "
                                 "accounts");
            while (row.executeStep())
                secrets.push_back(row.getColumn(0).getString());
        });
        return secrets;
    }
    // Every stored link, as its digest and the other values of its row.
    std::vector<std::string> storedLinks() {
        Store store(where(), Opening::existing);
        std::vector<std::string> rows;
        store.transact(Access::read, [&](Link &db) {
            rows.clear();
            // The three columns are joined with spaces into one string per row, which lets a test
            // compare the whole table in a single check.
            auto row = query(db, "SELECT hash, purpose, email FROM account_links");
            while (row.executeStep())
                rows.push_back(row.getColumn(0).getString() + " " + row.getColumn(1).getString() + " " +
                               row.getColumn(2).getString());
        });
        return rows;
    }
    // Registers through the link's two steps; returns the secret the page showed.
    std::string registerWith(Visitor &visitor, const std::string &link, const std::string &password = goodPassword) {
        visitor.get(link);
        const Page enrolment =
            visitor.post(link, {{"step", "password"}, {"password", password}, {"password_again", password}});
        EXPECT_EQ(enrolment.status, 200) << enrolment.body;
        const std::string secret = shownSecret(enrolment.body);
        const Page ready = visitor.post(link, {{"step", "code"}, {"code", totpCode(secret, now())}});
        EXPECT_EQ(ready.status, 200);
        EXPECT_NE(ready.body.find("Your account is ready"), std::string::npos);
        return secret;
    }
    static std::string shownSecret(const std::string &body) {
        std::smatch found;
        // An empty result means that the page shows no secret; tests use this to tell the
        // authenticator step from the password step.
        if (!std::regex_search(body, found, secretShown))
            return {};
        std::string secret = found[1].str();
        secret.erase(std::remove(secret.begin(), secret.end(), ' '), secret.end());
        return secret;
    }
    Reply apiLogin(const std::string &email, const std::string &password) {
        // The password step alone, without a code, so its status tells whether a password is the
        // current one: 200 if it is, 401 if it is not.
        return post("account/login", object({{"email", email}, {"password", password}}));
    }
};

bool has(const std::string &body, const std::string &text) { return body.find(text) != std::string::npos; }

// The error paragraph beside the named field, tied to its input.
std::string errorBeside(const std::string &body, const std::string &field) {
    // The input must point to the error through aria-describedby, so a message that a screen
    // reader would not connect with the field counts as no error. The name goes into the
    // expression unescaped and must be free of special characters.
    const std::regex input("<input id=\"field-" + field + "\"[^>]*aria-describedby=\"[^\"]*field-" + field +
                           "-error\"[^>]*>");
    const std::regex error("<p class=\"error\" id=\"field-" + field + "-error\">([^<]*)</p>");
    std::smatch found;
    if (!std::regex_search(body, input) || !std::regex_search(body, found, error))
        return {};
    // This is the text as the page carries it, with HTML escapes; expected messages that may hold
    // such characters are escaped before the comparison.
    return found[1].str();
}

TEST_F(AccountPage, EveryAnswerCarriesTheSecurityHeaders) {
    Visitor browser = visitor();
    const Page first = browser.get("/account");
    // The very first visit must already hand out the form cookie, since the forms on that page
    // need it.
    EXPECT_TRUE(std::regex_match(first.header("Set-Cookie"), formCookie)) << first.header("Set-Cookie");
    const std::string link = invite("ada@example.com");
    struct Case {
        const char *name;
        // Held as a function because the request has to run inside the loop, after the fresh visit
        // that gives it a current token.
        std::function<Page()> request;
        int status;
    } cases[] = {
        {"the page", [&] { return browser.get("/account"); }, 200},
        {"its style sheet", [&] { return browser.get("/account/style.css"); }, 200},
        {"a registration link", [&] { return browser.get(link); }, 200},
        {"an unknown link", [&] { return browser.get("/account/register/" + std::string(64, 'a')); }, 404},
        {"an unknown page", [&] { return browser.get("/account/nothing/here"); }, 404},
        {"a refused form",
         [&] {
             return browser.post("/account/reset", {{"email", "x@example.com"}}, false);
         },
         403},
        {"a form answer",
         [&] {
             return browser.post("/account/reset", {{"email", "x@example.com"}});
         },
         200},
        {"the API", [&] { return browser.postAs("/v1/account/login", {}); }, 400},
        {"an unknown API path", [&] { return browser.get("/v1/nothing"); }, 404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Posting needs a cookie and a token, so each case starts from a loaded page and does not
        // depend on the one before.
        browser.get("/account");
        const Page page = c.request();
        EXPECT_EQ(page.status, c.status);
        EXPECT_EQ(page.header("Content-Security-Policy"), policy);
        EXPECT_EQ(page.header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(page.header("X-Content-Type-Options"), "nosniff");
        // Over plain HTTP (loopback only) there is no transport to make strict.
        EXPECT_EQ(page.header("Strict-Transport-Security"), "");
        // The style sheet and the API's answers share the headers above but not the checks below,
        // which concern pages.
        if (page.header("Content-Type").rfind("text/html", 0) == 0) {
            EXPECT_EQ(page.header("Cache-Control"), "no-store");
            EXPECT_FALSE(has(page.body, "<script")) << "the page is forms only";
            EXPECT_FALSE(has(page.body, " style=")) << "styles come from the style sheet only";
        }
    }
}

TEST_F(AccountPage, FormsRefuseAMissingOrForeignToken) {
    const std::string link = invite("ada@example.com");
    addUser("bob@example.com");
    Visitor other = visitor();
    other.get("/account");
    // A real token that the service issued, only to somebody else. It shows that a token is tied
    // to its visitor and not merely checked for its form.
    const std::string foreign = other.token();
    other.post("/account/reset", {{"email", "bob@example.com"}});
    // A live reset link, so the form behind it can be tried as well as the four fixed addresses
    // and the registration link.
    const std::string reset = mailedLink("bob@example.com", "reset");
    const std::string targets[] = {
        "/account/register", "/account/reset", "/account/sign-in", "/account/sign-out", link, reset};
    struct Case {
        const char *name;
        bool cookie;
        std::string token;
    } cases[] = {
        {"no cookie, no token", false, ""},
        {"cookie, no token", true, ""},
        {"cookie with another visitor's token", true, foreign},
        {"a token without its cookie", false, foreign},
        {"a token of the wrong length", true, "abc"},
    };
    // Counted after the invitation and the reset message, so only mail caused by the refused forms
    // would show.
    const std::size_t before = messages();
    for (const std::string &target : targets)
        for (const Case &c : cases) {
            SCOPED_TRACE(target + ": " + c.name);
            Visitor browser = visitor();
            browser.get("/account");
            // A visitor that has lost its cookie. The foreign token is then sent with no cookie to
            // match it.
            if (!c.cookie)
                browser.forget();
            // Fields for all the forms at once, so that a form is refused for its token and not
            // for something left out.
            std::map<std::string, std::string> fields{{"email", "bob@example.com"},
                                                      {"step", "password"},
                                                      {"password", goodPassword},
                                                      {"password_again", goodPassword}};
            // The case with no token leaves the field out altogether instead of sending it empty.
            if (!c.token.empty())
                fields["form_token"] = c.token;
            const Page page = browser.postAs(target, fields);
            EXPECT_EQ(page.status, 403);
            EXPECT_TRUE(has(page.body, "This form has expired"));
        }
    EXPECT_EQ(messages(), before) << "a refused form mailed something";
    // The registration link was not touched: its first step still shows.
    Visitor browser = visitor();
    EXPECT_EQ(browser.get(link).status, 200);
    // The password sent with each refused form was a good one. Had a single form been taken, the
    // link would now be at the authenticator step.
    EXPECT_FALSE(has(browser.last_.body, "Set up your authenticator"));
    EXPECT_EQ(browser.get(reset).status, 200);
}

TEST_F(AccountPage, RegistrationFromTheMailedLink) {
    const std::string link = invite("Ada@Example.com");
    ASSERT_FALSE(link.empty());
    // The store holds the token's digest only.
    const std::string token = link.substr(link.rfind('/') + 1);
    // Comparing the whole list also proves that there is one row only, and that the address was
    // stored in lower case.
    EXPECT_EQ(storedLinks(), std::vector<std::string>{sha256Hex(token) + " registration ada@example.com"});
    // On SQLite the raw files are searched as well. The write-ahead log is included because recent
    // writes can still be there and not in the main file. PostgreSQL has no such files to read.
    if (!store_->postgres())
        for (const char *file : {"service.db", "service.db-wal"}) {
            std::ifstream in(fs::path(data()) / file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(has(bytes, token)) << file;
        }
    Visitor browser = visitor();
    const Page first = browser.get(link);
    EXPECT_EQ(first.status, 200);
    EXPECT_TRUE(has(first.body, "For <strong>ada@example.com</strong>"));
    // On the first showing nothing has been typed yet, so no error may appear.
    EXPECT_EQ(errorBeside(first.body, "password"), "");

    const Page enrolment =
        browser.post(link, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}});
    EXPECT_EQ(enrolment.status, 200);
    const std::string secret = shownSecret(enrolment.body);
    // 32 characters of 5 bits each make 160 bits. The next check wants them shown as eight groups
    // of four: one group, then seven more that each follow a space.
    EXPECT_TRUE(std::regex_match(secret, std::regex("[A-Z2-7]{32}"))) << secret;
    EXPECT_TRUE(std::regex_search(enrolment.body, std::regex("[A-Z2-7]{4}( [A-Z2-7]{4}){7}</span>")));
    // Found by hand: a regular expression over the picture's thousands of characters recurses once for each.
    const std::string picture = "<img class=\"qr\" src=\"data:image/svg+xml;base64,";
    const std::size_t start = enrolment.body.find(picture);
    ASSERT_NE(start, std::string::npos);
    const std::size_t from = start + picture.size();
    // Base64 contains no quotation mark, so the first one after the prefix ends the picture's
    // data.
    const std::size_t end = enrolment.body.find('"', from);
    ASSERT_NE(end, std::string::npos);
    const auto svg = fromBase64(enrolment.body.substr(from, end - from));
    ASSERT_TRUE(svg);
    EXPECT_EQ(svg->rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_FALSE(accountExists("ada@example.com")) << "the account exists only once the first code verifies";
    // At this point the secret belongs to the link's row, since no account exists yet.
    for (const std::string &stored : storedSecrets())
        EXPECT_TRUE(isSealed(stored)) << "the chosen secret is sealed at rest";

    const std::string code = totpCode(secret, now());
    // Typed as "123 456", the way many authenticator apps show a code; the space must not matter.
    const Page ready = browser.post(link, {{"step", "code"}, {"code", code.substr(0, 3) + " " + code.substr(3)}});
    EXPECT_EQ(ready.status, 200);
    EXPECT_TRUE(has(ready.body, "Your account is ready"));
    EXPECT_TRUE(has(ready.body, "<code>tessaloom-cli --service http://127.0.0.1:" + std::to_string(service_->port()) +
                                    "/v1/ login ada@example.com</code>"));
    EXPECT_TRUE(accountExists("ada@example.com"));
    // Exactly one secret is left: the account's. A second one would mean that the link's row had
    // outlived the registration.
    ASSERT_EQ(storedSecrets().size(), 1u);
    EXPECT_TRUE(isSealed(storedSecrets()[0]));

    // The person signs in with the password and a later code; the enrolment's code counted once.
    const User ada{"ada@example.com", goodPassword, secret, {}};
    // The password step comes first and yields the ticket. The code from the enrolment is then
    // offered again and must fail, although its digits were right.
    const std::string ticket = challenge(ada);
    EXPECT_EQ(
        post("account/verify", object({{"email", ada.email}, {"ticket", ticket}, {"code", code}, {"remember", false}}))
            .status,
        401);
    EXPECT_EQ(signIn(ada).token.size(), 64u);

    // Once: the link's page and both of its forms refuse now.
    EXPECT_EQ(browser.get(link).status, 404);
    EXPECT_TRUE(has(browser.last_.body, "This link does not work any more"));
    // Visits a live page first, so that the token is in order and the 404 is about the used link
    // and not about the form.
    browser.get("/account");
    EXPECT_EQ(browser.post(link, {{"step", "code"}, {"code", totpCode(secret, now())}}).status, 404);
    EXPECT_TRUE(storedLinks().empty());
    // An address that already has an account cannot be invited again.
    EXPECT_THROW(inviteToRegister(where(), "ada@example.com", {}, options_.registrationLifetime), std::runtime_error);
}

TEST_F(AccountPage, RegistrationLinkWorksFor48HoursAndOnlyTheLatest) {
    const std::string older = invite("ada@example.com");
    const std::string newer = invite("ada@example.com");
    Visitor browser = visitor();
    EXPECT_EQ(browser.get(older).status, 404) << "a new invitation voids the earlier link";
    // 48 × 3600 - 60 = 172740 seconds, one minute before the link ends.
    advance(48 * 3600 - 60);
    EXPECT_EQ(browser.get(newer).status, 200);
    // The password step taken in time does not stretch the link's life.
    EXPECT_EQ(browser.post(newer, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}})
                  .status,
              200);
    const std::string secret = shownSecret(browser.last_.body);
    // Two more minutes bring the clock to 172860 seconds, one minute past the limit of 172800. The
    // code is right for that time, so the age of the link is what refuses it.
    advance(120);
    EXPECT_EQ(browser.post(newer, {{"step", "code"}, {"code", totpCode(secret, now())}}).status, 404);
    EXPECT_EQ(browser.get(newer).status, 404);
    EXPECT_FALSE(accountExists("ada@example.com"));
}

TEST_F(AccountPage, PasswordRules) {
    // A name with a dot lets the table try both the whole name and one of its parts, in other
    // letter cases than the address.
    const std::string link = invite("ada.lovelace@example.com");
    struct Case {
        const char *name;
        // A std::string can hold a zero byte. The control character case gives its length for that
        // reason: 14 letters and spaces, the zero byte and " 93" make 18. Without the length the
        // text would end at the zero.
        std::string password;
        std::string again;
        const char *field; // where the error shows, or nullptr when accepted
        const char *error;
    } cases[] = {
        {"empty", "", "", "password", "Choose a password."},
        {"11 characters", "kettle harb", "kettle harb", "password", "Use at least 12 characters."},
        {"11 characters in 15 bytes", "äöüß-kettle", "äöüß-kettle", "password", "Use at least 12 characters."},
        {"the whole name", "xADA.LOVELACEx 42", "xADA.LOVELACEx 42", "password",
         "Choose a password without “ada.lovelace”, the name in your address."},
        {"a part of the name", "engines of Lovelace 9", "engines of Lovelace 9", "password",
         "Choose a password without “lovelace”, the name in your address."},
        {"a dictionary word", "international1", "international1", "password",
         "The password fails the dictionary check - it is based on a dictionary word."},
        {"too systematic", "abcdefghijkl", "abcdefghijkl", "password",
         "The password fails the dictionary check - it is too simplistic/systematic."},
        {"a palindrome", "kettle99elttek", "kettle99elttek", "password", "The password is a palindrome."},
        {"not valid text", "kettle harbour \xFF\xFE", "kettle harbour \xFF\xFE", "password",
         "The password is not valid text; type it again."},
        {"a control character", std::string("kettle harbour\0 93", 18), std::string("kettle harbour\0 93", 18),
         "password", "The password holds a control character; type it again."},
        {"the two differ", goodPassword, "violet kettle harbour 94", "password_again",
         "The two passwords differ; type the same one twice."},
        {"accepted", goodPassword, goodPassword, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new browser for each case but the same link, so a refused password must leave the link
        // usable for the next one.
        Visitor browser = visitor();
        browser.get(link);
        const Page page =
            browser.post(link, {{"step", "password"}, {"password", c.password}, {"password_again", c.again}});
        // No field named means that the password is accepted, and the page moves on to show a
        // secret.
        if (!c.field) {
            EXPECT_EQ(page.status, 200);
            EXPECT_FALSE(shownSecret(page.body).empty());
            continue;
        }
        EXPECT_EQ(page.status, 422);
        EXPECT_EQ(errorBeside(page.body, c.field), html::escape(c.error));
        // For an empty password the search text would be just the start of a value attribute,
        // which could match another input.
        if (!c.password.empty()) {
            EXPECT_FALSE(has(page.body, "value=\"" + c.password)) << "a password is never shown back";
        }
    }
}

TEST_F(AccountPage, AWrongFirstCodeMakesNoAccount) {
    const std::string link = invite("ada@example.com");
    Visitor browser = visitor();
    browser.get(link);
    browser.post(link, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}});
    const std::string earlier = shownSecret(browser.last_.body);
    // Choosing the password again shows a new secret: the first page's codes are void.
    browser.post(link, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}});
    const std::string secret = shownSecret(browser.last_.body);
    ASSERT_NE(secret, earlier);
    const std::string right = totpCode(secret, now());
    // A fixed wrong code could by chance be the right one, so a second value stands ready for that
    // case.
    const std::string wrong = right == "000000" ? "000001" : "000000";
    // A wrong number, a code from the replaced secret, letters, and nothing at all must be
    // answered alike.
    for (const std::string &code : {wrong, totpCode(earlier, now()), std::string("abcdef"), std::string()}) {
        SCOPED_TRACE(code);
        const Page page = browser.post(link, {{"step", "code"}, {"code", code}});
        EXPECT_EQ(page.status, 422);
        EXPECT_EQ(errorBeside(page.body, "code"),
                  html::escape("This code does not match. Check that your phone’s clock is right, and type the code "
                               "your app shows now."));
        // A new secret after each mistake would make the entry just added to the phone useless.
        EXPECT_EQ(shownSecret(page.body), secret) << "the same enrolment shows again";
        EXPECT_FALSE(accountExists("ada@example.com"));
    }
    // The code was worked out before the failed tries and still counts, so those tries neither
    // used it up nor ended the enrolment.
    EXPECT_EQ(browser.post(link, {{"step", "code"}, {"code", right}}).status, 200);
    EXPECT_TRUE(accountExists("ada@example.com"));
}

TEST_F(AccountPage, ResetAnswersTheSameForKnownAndUnknownAddresses) {
    addUser("bob@example.com");
    Visitor browser = visitor();
    browser.get("/account");
    const std::size_t before = messages();
    // Typed in mixed case on purpose: the address must still be recognised as the known one.
    const Page known = browser.post("/account/reset", {{"email", "Bob@Example.com"}});
    browser.get("/account");
    const Page unknown = browser.post("/account/reset", {{"email", "nobody@example.com"}});
    EXPECT_EQ(known.status, 200);
    EXPECT_EQ(known.status, unknown.status);
    // The pages must match to the letter, so the answer cannot repeat the typed address either.
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_TRUE(has(known.body, mailedAnswer));
    EXPECT_EQ(messages(), before + 1) << "only the known address gets a message";
    EXPECT_FALSE(mailedLink("bob@example.com", "reset").empty());
}

TEST_F(AccountPage, AResetEndsEverySessionAndRememberedComputer) {
    User bob = addUser("bob@example.com");
    // A remembered computer, a session of the application, and one of the page.
    const Reply remembered = verify(bob, challenge(bob), true);
    ASSERT_EQ(remembered.status, 200);
    const std::string device = cookieValue(remembered.cookies, "__Host-tess-device");
    const std::string resumeCookie = cookieValue(remembered.cookies, "__Host-tess-session");
    // A second sign-in, whose token is the application session that must end.
    bob = signIn(bob);
    Visitor browser = visitor();
    browser.get("/account");
    EXPECT_EQ(
        browser.post("/account/sign-in", {{"email", bob.email}, {"password", bob.password}, {"code", freshCode(bob)}})
            .status,
        303);
    // Proves that the page's session was alive, since the check after the reset would mean nothing
    // otherwise.
    EXPECT_TRUE(has(browser.get("/account").body, "Signed in on this page as"));

    browser.post("/account/reset", {{"email", bob.email}});
    const std::string link = mailedLink(bob.email, "reset");
    const Page form = browser.get(link);
    EXPECT_TRUE(has(form.body, "For <strong>bob@example.com</strong>"));
    EXPECT_TRUE(has(form.body, "tessaloom-service account authenticator EMAIL"));
    const std::string fresh = "copper lantern meadow 58";
    // The mailed link is not enough by itself: the form also asks for a current code from the
    // authenticator.
    const Page changed = browser.post(link, {{"password", fresh}, {"password_again", fresh}, {"code", freshCode(bob)}});
    EXPECT_EQ(changed.status, 200);
    EXPECT_TRUE(has(changed.body, "Your password is changed"));

    // From here each way back in is tried in turn: the application's token, the remembered
    // computer's cookies, the page's session and the old password.
    EXPECT_EQ(post("account/me", Json::object(), bob.token).status, 401);
    EXPECT_EQ(post("account/resume", Json::object(), {},
                   {{"Cookie", "__Host-tess-device=" + device + "; __Host-tess-session=" + resumeCookie},
                    {"X-Tess-Resume", "1"}})
                  .status,
              401);
    EXPECT_TRUE(has(browser.get("/account").body, "You are not signed in on this page"));
    EXPECT_EQ(apiLogin(bob.email, bob.password).status, 401);
    // signIn() reads the password from this record, so the new one has to be entered before the
    // next call.
    bob.password = fresh;
    EXPECT_FALSE(signIn(bob).token.empty());
    EXPECT_EQ(browser.get(link).status, 404) << "the link works once";
}

TEST_F(AccountPage, ResetLinkNeedsACurrentCodeAndWorksFor30Minutes) {
    User bob = addUser("bob@example.com");
    Visitor browser = visitor();
    browser.get("/account");
    browser.post("/account/reset", {{"email", bob.email}});
    const std::string link = mailedLink(bob.email, "reset");
    browser.get(link);
    const std::string fresh = "copper lantern meadow 58";
    // A code already used for a sign-in counts once.
    const std::string used = freshCode(bob);
    // A full sign-in through the API uses up the code, so the reset form is then offered a code
    // that is current but already spent.
    const std::string ticket = challenge(bob);
    EXPECT_EQ(
        post("account/verify", object({{"email", bob.email}, {"ticket", ticket}, {"code", used}, {"remember", false}}))
            .status,
        200);
    struct Case {
        const char *name;
        std::string password;
        std::string code;
        // The field beside which the error must show. In the last row the password is refused
        // while the code is empty too, and an error must still stand beside the password.
        const char *field;
    } cases[] = {
        {"a wrong code", fresh, used == "000000" ? "000001" : "000000", "code"},
        {"a used code", fresh, used, "code"},
        {"no code", fresh, "", "code"},
        {"a refused password", "international1", "", "password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Page page =
            browser.post(link, {{"password", c.password}, {"password_again", c.password}, {"code", c.code}});
        EXPECT_EQ(page.status, 422);
        EXPECT_FALSE(errorBeside(page.body, c.field).empty());
    }
    // The old password still passes after four refused forms, so none of them changed it in part.
    EXPECT_EQ(apiLogin(bob.email, bob.password).status, 200) << "the password is unchanged";
    // 1801 seconds is one second past the limit. The password is acceptable and the code fresh, so
    // only the age of the link can refuse the form.
    advance(30 * 60 + 1);
    EXPECT_EQ(browser.post(link, {{"password", fresh}, {"password_again", fresh}, {"code", freshCode(bob)}}).status,
              404);
    EXPECT_EQ(browser.get(link).status, 404);
}

TEST_F(AccountPage, TypedValuesAreEscaped) {
    Visitor browser = visitor();
    browser.get("/account");
    // Closes the attribute, opens a tag, and holds both kinds of quote and an ampersand, so the
    // five characters that matter in HTML are all covered.
    const std::string hostile = "\"><script>alert(1)</script>'&";
    for (const char *form : {"/account/reset", "/account/register", "/account/sign-in"}) {
        SCOPED_TRACE(form);
        browser.get("/account");
        const Page page = browser.post(form, {{"email", hostile}, {"password", "x"}, {"code", "1"}});
        EXPECT_EQ(page.status, 422);
        EXPECT_FALSE(has(page.body, "<script>"));
        // The typed text must come back in the input, escaped character by character; simply
        // leaving it out would fail here.
        EXPECT_TRUE(has(page.body, "value=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&#39;&amp;\""));
    }
    // An address the service accepts can still hold HTML's own characters.
    const std::string odd = "o'neil&co@example.com";
    const std::string link = invite(odd);
    const Page page = browser.get(link);
    EXPECT_TRUE(has(page.body, "o&#39;neil&amp;co@example.com"));
    // The raw address must be absent as well, in case the page shows it twice and escapes it only
    // once.
    EXPECT_FALSE(has(page.body, odd));
    const Page enrolment =
        browser.post(link, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}});
    EXPECT_FALSE(has(enrolment.body, odd));

    // And names others chose, such as a project's, on the signed-in page.
    User owner = signIn(addUser("owner@example.com"));
    // Made through the API by the application's session and then read on the page, so the escaping
    // has to happen when the page is written.
    createProject(owner, "hybrid", "<img src=x onerror=alert(1)>");
    browser.get("/account");
    browser.post("/account/sign-in",
                 {{"email", owner.email}, {"password", owner.password}, {"code", freshCode(owner)}});
    const Page projects = browser.get("/account");
    EXPECT_TRUE(has(projects.body, "&lt;img src=x onerror=alert(1)&gt;"));
    EXPECT_FALSE(has(projects.body, "<img src=x"));
}

TEST_F(AccountPage, OpenRegistrationForItsDomainsOnly) {
    addUser("bob@example.com");
    Visitor browser = visitor();
    EXPECT_TRUE(has(browser.get("/account").body, "Addresses at example.com can ask for a link here."));
    const std::size_t before = messages();
    // A foreign domain is refused openly, which tells nothing about accounts: the page names the
    // permitted domains itself.
    const Page other = browser.post("/account/register", {{"email", "eve@elsewhere.test"}});
    EXPECT_EQ(other.status, 422);
    EXPECT_EQ(errorBeside(other.body, "email"),
              "Only addresses at example.com can ask for a link here. Ask your administrator for an invitation.");
    browser.get("/account");
    const Page fresh = browser.post("/account/register", {{"email", "grace@example.com"}});
    browser.get("/account");
    const Page existing = browser.post("/account/register", {{"email", "bob@example.com"}});
    EXPECT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body, existing.body) << "an existing account is not revealed";
    EXPECT_TRUE(has(fresh.body, "If this address can register, a link is on its way."));
    // Two accepted requests but one message: the address that already has an account gets none,
    // though its answer looks the same.
    EXPECT_EQ(messages(), before + 1);
    EXPECT_FALSE(mailedLink("grace@example.com", "register").empty());

    // With no domains listed, open registration is off: the page no longer points to the form.
    restart([](Options &options) { options.openRegistration.clear(); });
    Visitor closed = visitor();
    const Page page = closed.get("/account");
    EXPECT_FALSE(has(page.body, "/account/register#register"));
    // The visitor loaded a page first and holds a good token, so the 404 comes from the closed
    // form itself.
    EXPECT_EQ(closed.post("/account/register", {{"email", "grace@example.com"}}).status, 404);
}

TEST_F(AccountPage, ProjectsAndInvitationsBehindThePagesOwnSignIn) {
    User owner = signIn(addUser("owner@example.com"));
    User member = addUser("member@example.com");
    const std::string shared = createProject(owner, "hybrid", "Launch plans");
    // The invitation alone must not make a member; the checks below follow it from waiting to
    // accepted.
    EXPECT_EQ(post("account/invite", object({{"tenant", shared}, {"email", member.email}}), owner.token).status, 200);
    Visitor browser = visitor();
    const Page signedOut = browser.get("/account");
    EXPECT_TRUE(has(signedOut.body, "You are not signed in on this page"));
    EXPECT_FALSE(has(signedOut.body, "Launch plans"));

    // One code for several attempts. The try with the wrong password must not use it up, the
    // correct one must, and a second browser then finds it spent.
    const std::string code = freshCode(member);
    const Page wrong =
        browser.post("/account/sign-in", {{"email", member.email}, {"password", "wrong password"}, {"code", code}});
    EXPECT_EQ(wrong.status, 422);
    // A single message for all three fields, so it does not tell which of them was wrong.
    EXPECT_TRUE(has(wrong.body, "The address, the password or the code is wrong."));
    const Page done =
        browser.post("/account/sign-in", {{"email", member.email}, {"password", member.password}, {"code", code}});
    // The client does not follow redirects by default, so the test sees the 303 itself with its
    // Location and its cookie.
    EXPECT_EQ(done.status, 303);
    EXPECT_EQ(done.header("Location"), "/account#workspaces");
    EXPECT_TRUE(
        std::regex_match(done.header("Set-Cookie"),
                         std::regex("__Host-tess-page=[0-9a-f]{64}; Path=/; Secure; HttpOnly; SameSite=Strict")));
    // The code counted once: a second browser cannot sign in with it.
    Visitor second = visitor();
    second.get("/account");
    EXPECT_EQ(second.post("/account/sign-in", {{"email", member.email}, {"password", member.password}, {"code", code}})
                  .status,
              422);

    const Page listed = browser.get("/account");
    EXPECT_TRUE(has(listed.body, "Signed in on this page as <strong>member@example.com</strong>"));
    EXPECT_TRUE(has(listed.body, "You are not in any project yet."));
    // Among the invitations the project has a name and a role. After acceptance the row carries a
    // third cell, "Active".
    EXPECT_TRUE(has(listed.body, "<td>Launch plans</td><td>Can contribute</td>"));
    member = signIn(member);
    // Accepting goes through the API with the application's token, and the page shows the change
    // at its next load.
    ASSERT_EQ(post("account/accept", object({{"ticket", keyFor(member.email)}}), member.token).status, 200);
    const Page joined = browser.get("/account");
    EXPECT_TRUE(has(joined.body, "<td>Launch plans</td><td>Can contribute</td><td>Active</td>"));
    EXPECT_TRUE(has(joined.body, "No invitations are waiting for you."));

    EXPECT_EQ(browser.post("/account/sign-out", {}).status, 303);
    EXPECT_TRUE(has(browser.get("/account").body, "You are not signed in on this page"));
    // The page's session idles out like the application's.
    browser.post("/account/sign-in",
                 {{"email", member.email}, {"password", member.password}, {"code", freshCode(member)}});
    // One second more than the idle limit, with no request in between that could renew the
    // session.
    advance(options_.sessionIdle + 1);
    EXPECT_TRUE(has(browser.get("/account").body, "You are not signed in on this page"));
}

TEST_F(AccountPage, EveryFormIsLimitedAsSignInIs) {
    // A low limit keeps the loop short: three attempts are let through and the fourth must wait.
    restart([](Options &options) { options.failureLimit = 3; });
    // The wait is compared with exactly one second further down, so real time must not run on
    // between the attempts.
    freeze();
    User bob = addUser("bob@example.com");
    const std::string wrongCode = "000000";
    struct Case {
        const char *name;
        // Brings the browser to the form under test; these steps must not use up any of the three
        // attempts.
        std::function<void(Visitor &)> prepare;
        std::function<Page(Visitor &)> attempt; // counts once; refused once the address must wait
    };
    // Shared by a case's two functions through capture by reference: the first stores the link and
    // the second posts to it. It has to be declared before the table.
    std::string link;
    const Case cases[] = {
        {"the page's sign-in", [](Visitor &) {},
         [&](Visitor &browser) {
             return browser.post("/account/sign-in",
                                 {{"email", bob.email}, {"password", "wrong password"}, {"code", wrongCode}});
         }},
        {"a registration link's first code",
         [&](Visitor &browser) {
             link = invite("ada@example.com");
             browser.get(link);
             browser.post(link, {{"step", "password"}, {"password", goodPassword}, {"password_again", goodPassword}});
         },
         [&](Visitor &browser) {
             return browser.post(link, {{"step", "code"}, {"code", wrongCode}});
         }},
        {"a reset link's code",
         [&](Visitor &browser) {
             browser.get("/account");
             browser.post("/account/reset", {{"email", bob.email}});
             link = mailedLink(bob.email, "reset");
             browser.get(link);
         },
         [&](Visitor &browser) {
             return browser.post(link,
                                 {{"password", goodPassword}, {"password_again", goodPassword}, {"code", wrongCode}});
         }},
        {"a request for a reset link", [](Visitor &) {},
         [&](Visitor &browser) {
             // Nothing is wrong with this request, yet each one counts. Otherwise the form could
             // be used to send mail without limit.
             return browser.post("/account/reset", {{"email", "carol@example.com"}});
         }},
        {"a request for a registration link", [](Visitor &) {},
         [&](Visitor &browser) {
             return browser.post("/account/register", {{"email", "dave@example.com"}});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Visitor browser = visitor();
        browser.get("/account");
        c.prepare(browser);
        // The answers differ between forms, some 422 and some 200, so the check only rules out
        // 429.
        for (int i = 0; i < 3; ++i)
            EXPECT_NE(c.attempt(browser).status, 429) << i;
        const Page refused = c.attempt(browser);
        EXPECT_EQ(refused.status, 429);
        // The header and the sentence on the page must give the same wait, one for programs and
        // one for people.
        EXPECT_EQ(refused.header("Retry-After"), "1");
        EXPECT_TRUE(has(refused.body, "Too many failed attempts. Wait before retrying. Try again in 1 second."));
        // Two seconds clear the one-second wait with some room, and the same attempt is then
        // judged on its content again.
        advance(2);
        EXPECT_NE(c.attempt(browser).status, 429) << "the wait ends";
    }
}

} // namespace
} // namespace tl::service::test
