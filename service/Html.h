// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's HTML: escaping, labelled fields with their errors beside them, and the frame every page
// shares. Every value that came from outside passes through escape(); nothing here writes a script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tl::service::html {

// Text for an element's content or a quoted attribute value: & < > " ' become references.
std::string escape(std::string_view text);

// One labelled input. Its hint and error are tied to it for screen readers (aria-describedby), and the error
// marks it invalid; the value is shown back only where the field's type allows (never for passwords).
struct Field {
    std::string name;
    std::string label;
    std::string type = "text";
    std::string value;
    std::string autocomplete;
    std::string hint;
    std::string error;
    bool required = true;
    bool numeric = false; // a code typed as digits: the numeric keyboard, no spelling help
};
std::string field(const Field &field);

// A form that posts to action with the request's form token, its fields' HTML, and one button.
std::string form(const std::string &action, const std::string &token, const std::string &fields,
                 const std::string &button, const std::string &name = {});

// An error about the whole form (not one field), announced when the page loads.
std::string alert(const std::string &text);
// A plain paragraph of text (escaped).
std::string paragraph(const std::string &text);
std::string code(const std::string &text);

// A whole page: its title, an optional navigation between the account page's sections, and the main content.
std::string page(const std::string &title, const std::string &main, bool navigation = false);

} // namespace tl::service::html
