// SPDX-License-Identifier: GPL-3.0-or-later
// The account page's one style sheet: the application's accent, its light and dark faces, large targets.
#include "AccountPage.h"

namespace tl::service {

// Returns the whole style sheet as one constant string with static storage, so a caller neither
// frees it nor needs to copy it. Colours are named as custom properties on :root and read through
// var() by the rules after them, so the dark scheme replaces the property values and leaves the
// rules alone. The rules select by element and by a few class names, such as field, invalid, hint
// and qr, which the markup has to carry for the look to apply.
const char *accountStyleSheet() {
    // The dark :root block has the same specificity as the light one, so it takes effect only
    // because it comes later, and a colour added to one needs its value in the other. When the
    // URL's fragment names a section, main:has(section:target) hides its sibling sections: with
    // #reset only the section whose id is reset shows, and without a fragment all of them do. A
    // browser without :has() drops that rule and shows each section. With border-box, 42rem at a
    // 16px root is 672px, of which 40px is side padding and 632px is left for text.
    return R"css(:root {
  color-scheme: light dark;
  --accent: #5856d6; --accent-text: #5856d6; --on-accent: #ffffff;
  --text: #1d1d1f; --secondary: #5f5f66; --page: #f5f5f7; --card: #ffffff; --line: #d2d2d7;
  --field: #ffffff; --error: #c62828; --code: #ececf0;
}
@media (prefers-color-scheme: dark) {
  :root {
    --accent: #5e5ce6; --accent-text: #9d9bff; --on-accent: #ffffff;
    --text: #ececf0; --secondary: #a1a1aa; --page: #1c1c1e; --card: #2c2c2e; --line: #48484a;
    --field: #1c1c1e; --error: #ff6b60; --code: #3a3a3c;
  }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--page); color: var(--text);
  font: 16px/1.5 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; }
header, nav, main { max-width: 42rem; margin: 0 auto; padding: 0 1.25rem; }
header { padding-top: 1.5rem; }
.brand { color: var(--accent-text); font-weight: 600; font-size: 1.15rem; text-decoration: none; }
nav ul { list-style: none; margin: 0.75rem 0 0; padding: 0; display: flex; flex-wrap: wrap; gap: 0.25rem 1.25rem; }
a { color: var(--accent-text); }
a:focus-visible, button:focus-visible, input:focus-visible { outline: 3px solid var(--accent); outline-offset: 2px; }
main { padding-bottom: 3rem; }
h1 { font-size: 1.75rem; font-weight: 500; margin: 1.5rem 0 0.75rem; }
h2 { font-size: 1.3rem; font-weight: 500; margin: 0 0 0.5rem; }
h3 { font-size: 1.05rem; font-weight: 600; margin: 1.25rem 0 0.25rem; }
section { background: var(--card); border: 1px solid var(--line); border-radius: 10px; padding: 1.25rem 1.5rem;
  margin: 1rem 0; }
section:target { border-color: var(--accent); box-shadow: inset 4px 0 0 var(--accent); }
main:has(section:target) > section:not(:target) { display: none; }
p { margin: 0.5rem 0; }
.secondary, .hint { color: var(--secondary); }
.hint { font-size: 0.9rem; margin: 0.25rem 0 0; }
code { background: var(--code); border-radius: 4px; padding: 0.1em 0.35em; font-size: 0.92em;
  font-family: "DejaVu Sans Mono", ui-monospace, monospace; overflow-wrap: anywhere; }
form { margin: 1rem 0 0.25rem; }
.field { margin: 0 0 1rem; }
label { display: block; font-weight: 600; margin-bottom: 0.3rem; }
input { font: inherit; color: var(--text); background: var(--field); width: 100%; max-width: 24rem;
  padding: 0.5rem 0.65rem; border: 1px solid var(--line); border-radius: 6px; }
.invalid input { border-color: var(--error); }
.error, .alert { color: var(--error); font-weight: 500; }
.error { margin: 0.3rem 0 0; font-size: 0.95rem; }
button { font: inherit; font-weight: 600; color: var(--on-accent); background: var(--accent); border: 0;
  border-radius: 6px; padding: 0.55rem 1.1rem; cursor: pointer; }
button.quiet { color: var(--accent-text); background: transparent; border: 1px solid var(--line); }
.qr { display: block; width: 14rem; height: 14rem; margin: 0.75rem 0; image-rendering: pixelated;
  border-radius: 6px; }
.secret { font: 600 1.05rem/1.6 "DejaVu Sans Mono", ui-monospace, monospace; word-spacing: 0.1em;
  background: var(--code); border-radius: 6px; padding: 0.3rem 0.6rem; display: inline-block; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.2rem 1rem; margin: 0.5rem 0; }
dt { color: var(--secondary); }
dd { margin: 0; }
table { border-collapse: collapse; width: 100%; margin: 0.5rem 0 1rem; }
th, td { text-align: left; padding: 0.45rem 0.5rem; border-bottom: 1px solid var(--line); vertical-align: top; }
th { font-weight: 600; color: var(--secondary); font-size: 0.9rem; }
ol.steps { padding-left: 1.25rem; }
ol.steps li { margin: 0.35rem 0; }
)css";
}

} // namespace tl::service
