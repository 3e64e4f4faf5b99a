#pragma once
// The feedback form's address (`sendFeedback:`), without the toolkit: the form by the
// interface language and the query that pre-fills its "Version" field.

#include <string>
#include <string_view>

enum class OVFeedbackForm { English, Japanese, SimplifiedChinese, TraditionalChinese };

/// The form for an interface language, compared exactly: "ja", "zh-Hans", "zh-Hant", and the
/// English form for every other language.
OVFeedbackForm OVFeedbackFormFor(std::string_view language);
/// The form's address, chosen with the deployment; empty while none is chosen.
std::string_view OVFeedbackFormAddress(OVFeedbackForm form);
/// Percent-encodes text for a URL query: the characters a query allows stay, every other
/// byte becomes %XX (upper-case hexadecimal).
std::string OVPercentEncodeQuery(std::string_view text);
/// The form's address with the query key "entry" whose value is the percent-encoded JSON
/// object {"Version":"<version>, mac"}, the version encoded for a query first; empty without
/// an address (nothing is opened then).
std::string OVFeedbackURL(std::string_view formAddress, std::string_view shortVersion);
