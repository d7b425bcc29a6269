// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswordRules.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <pwquality.h>

namespace tl::service {
namespace {

// What cracklib answers when it cannot open its dictionary.
constexpr const char *dictionaryMissing = "error loading dictionary";
constexpr std::size_t reasonBytes = 512;

struct FreeSettings {
    void operator()(pwquality_settings_t *settings) const { pwquality_free_settings(settings); }
};

// The library's defaults, not the host's /etc/security/pwquality.conf: that file is the policy for the
// machine's own users, and the service's rules must not change with the machine it runs on.
std::mutex &libraryLock() {
    static std::mutex lock; // cracklib keeps its dictionary state in globals
    return lock;
}

// A negative result is a refusal and comes with a reason; otherwise the result is the library's
// score and the reason stays empty.
struct Verdict {
    int result = 0;
    std::string reason;
    bool dictionaryMissing = false;
};

// Holds the lock for the whole check, since cracklib's globals are in use until it returns. An
// empty user is passed as null, which leaves out the comparison with a user name.
Verdict libraryVerdict(const std::string &password, const std::string &user) {
    std::lock_guard<std::mutex> guard(libraryLock());
    std::unique_ptr<pwquality_settings_t, FreeSettings> settings(pwquality_default_settings());
    if (!settings)
        throw std::runtime_error("The password quality library failed to start.");
    void *aux = nullptr;
    Verdict verdict;
    verdict.result =
        pwquality_check(settings.get(), password.c_str(), nullptr, user.empty() ? nullptr : user.c_str(), &aux);
    if (verdict.result < 0) {
        // The result has to be compared first: aux points to a string for a cracklib refusal, but
        // for some other errors it is a number cast to a pointer. The text is compared before
        // pwquality_strerror frees it.
        verdict.dictionaryMissing = verdict.result == PWQ_ERROR_CRACKLIB_CHECK && aux &&
                                    std::string(static_cast<const char *>(aux)) == dictionaryMissing;
        char buffer[reasonBytes] = {};
        // Frees what aux holds.
        verdict.reason = pwquality_strerror(buffer, sizeof buffer, verdict.result, aux);
    }
    return verdict;
}

// Counts the bytes that do not continue a UTF-8 character: "é" is C3 A9, and A9 & C0 is 80, so it
// counts as one.
std::size_t characters(const std::string &text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

bool validUtf8(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // C0 and C1 could only begin a two-byte form of an ASCII character. The size test keeps
        // the loop below from reading past the end when the last character is cut short.
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Changes ASCII letters only, whatever the locale, so the bytes of longer UTF-8 characters stay
// intact.
std::string lowerAscii(std::string text) {
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// The address's name, and its parts between dots, dashes, underscores and plus signs.
std::vector<std::string> nameParts(const std::string &email) {
    const std::string name = lowerAscii(email.substr(0, email.find('@')));
    std::vector<std::string> parts{name};
    std::string part;
    // The added dot closes the last part: "anna.li+shop" gives the whole name, then "anna", "li"
    // and "shop". A name without separators is listed once, and empty parts fall to the caller's
    // length test.
    for (const char c : name + ".") {
        if (c == '.' || c == '-' || c == '_' || c == '+') {
            if (part != name)
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

} // namespace

// The order matters: characters() counts correctly only in text that passed validUtf8(), and the
// library is asked last, once the cheaper tests have passed.
std::optional<std::string> passwordProblem(const std::string &password, const std::string &email) {
    if (!validUtf8(password))
        return "The password is not valid text; type it again.";
    // Nothing a person types in a password field, and the quality library reads up to the first zero byte.
    for (const char c : password)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "The password holds a control character; type it again.";
    if (characters(password) < minPagePasswordCharacters)
        return "Use at least " + std::to_string(minPagePasswordCharacters) + " characters.";
    if (password.size() > maxPagePasswordBytes)
        return "Use at most " + std::to_string(maxPagePasswordBytes) + " characters.";
    const std::string lowered = lowerAscii(password);
    for (const std::string &part : nameParts(email))
        if (characters(part) >= minNamePartCharacters && lowered.find(part) != std::string::npos)
            return "Choose a password without “" + part + "”, the name in your address.";
    // The library gets the password as typed, not lowered, so that it can judge the mix of cases.
    const Verdict verdict = libraryVerdict(password, email.substr(0, email.find('@')));
    // A missing dictionary is the host's failure, so it is thrown and not shown to the person as a
    // fault of the password.
    if (verdict.dictionaryMissing)
        throw std::runtime_error("The password dictionary cannot be loaded.");
    if (verdict.result < 0)
        return verdict.reason + ".";
    return std::nullopt;
}

void requirePasswordRules() {
    // Only the missing dictionary matters here; a refusal of this sample for any other reason is
    // ignored.
    if (libraryVerdict("password", {}).dictionaryMissing)
        throw std::runtime_error("The password quality library cannot load its cracklib dictionary; install "
                                 "cracklib-runtime (update-cracklib builds it).");
}

} // namespace tl::service
