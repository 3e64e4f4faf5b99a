#pragma once
// api::Error: the error value of every bridge call, a chain of links from the outermost
// context down to the root cause, each with a display text and an optional kind tag.

#include <string>
#include <string_view>
#include <vector>

namespace api {

/// Kind tags that callers test with Error::has_kind. A tag is free text so that every
/// service can add its own without touching this list; empty means no tag.
inline constexpr std::string_view KindInvalidArgument = "invalid_argument";

/// One link of an error chain.
struct ErrorLink {
    std::string text;  ///< display text, may be empty
    std::string kind;  ///< kind tag, empty when the link has none
};

/// An error and its causes, outermost first. Copyable and movable; never empty once made
/// through a constructor (a default-made Error has no links and an empty text).
class Error {
public:
    Error() = default;
    /// A root error with one link.
    explicit Error(std::string text, std::string kind = {});
    /// An error with the text as its outermost link and the links of cause below it.
    Error(std::string text, Error cause, std::string kind = {});

    /// This error wrapped in a new outermost link (the usual way to add context).
    Error Context(std::string text, std::string kind = {}) &&;

    /// The links, outermost first.
    const std::vector<ErrorLink>& links() const noexcept { return m_links; }
    /// The kind tag of the outermost link that has one, or empty.
    std::string_view kind() const noexcept;
    /// True when any link carries the tag.
    bool has_kind(std::string_view tag) const noexcept;

    /// The texts of the links, outermost first, empty texts dropped, joined with ": ".
    /// Nothing is shortened or deduplicated. All texts empty gives "".
    std::string to_string() const;
    /// A one-line diagnostic form: every link quoted and escaped, with its tag.
    std::string debug_string() const;

private:
    std::vector<ErrorLink> m_links;
};

} // namespace api
