#include <algorithm>
#include <vector>

#include <framework/url/code_points.h>
#include <framework/url/idna.h>
#include <framework/url/idna_mapping.h>
#include <framework/url/idna_validity.h>
#include <framework/url/parser.h>
#include <framework/url/punycode.h>
#include <framework/url/validation_error.h>

namespace trellis::url {

namespace {

constexpr std::u32string_view ace_prefix = U"xn--";

struct Options {
    bool check_hyphens;
    bool use_std3_ascii_rules;
    bool verify_dns_length;
};

Options options_for(BeStrict be_strict) {
    bool const strict = be_strict == BeStrict::Yes;
    return {strict, strict, strict};
}

std::vector<std::u32string> split_on_dots(std::u32string_view text) {
    std::vector<std::u32string> labels;
    while (true) {
        std::size_t const dot = text.find('.');
        labels.emplace_back(text.substr(0, dot));
        if (dot == std::u32string_view::npos)
            return labels;
        text.remove_prefix(dot + 1);
    }
}

// Whether a label of the domain starts with "xn--" in any case.
bool has_a_label(std::u32string_view domain) {
    while (true) {
        std::size_t const dot = domain.find('.');
        std::u32string_view const label = domain.substr(0, dot);
        if (label.size() >= ace_prefix.size() &&
            std::equal(ace_prefix.begin(), ace_prefix.end(), label.begin(),
                       [](char32_t prefix, char32_t c) { return prefix == to_ascii_lowercase(c); }))
            return true;
        if (dot == std::u32string_view::npos)
            return false;
        domain.remove_prefix(dot + 1);
    }
}

std::string ascii_lowercase(std::u32string_view ascii_domain) {
    std::string output;
    output.reserve(ascii_domain.size());
    for (char32_t const c : ascii_domain)
        output.push_back(static_cast<char>(to_ascii_lowercase(c)));
    return output;
}

// https://www.unicode.org/reports/tr46/#Validity_Criteria, all but CheckBidi, which looks at the whole
// domain and is checked once every label is known.
bool is_valid_label(std::u32string_view label, Options const& options, IdnaMapping& mapping) {
    // 1. The label is in Normalization Form C.
    auto const normalized = to_nfc(label);
    if (!normalized || *normalized != label)
        return false;
    if (options.check_hyphens) {
        // 2. No "--" in the third and fourth positions.
        if (label.size() >= 4 && label[2] == '-' && label[3] == '-')
            return false;
        // 3. No hyphen at either end.
        if (!label.empty() && (label.front() == '-' || label.back() == '-'))
            return false;
    } else if (label.starts_with(ace_prefix)) {
        // 4. Without CheckHyphens a label must still not look like an A-label.
        return false;
    }
    // 5. No FULL STOP (labels are split on it, so this holds).
    // 6. No combining mark first.
    if (begins_with_combining_mark(label))
        return false;
    // 7. Every code point is valid or a deviation, and with UseSTD3ASCIIRules the only ASCII is lower-case
    //    letters, digits and "-".
    for (char32_t const code_point : label) {
        if (!mapping.is_valid(code_point))
            return false;
        if (options.use_std3_ascii_rules && is_ascii(code_point) && !is_ascii_lower_alpha(code_point) &&
            !is_ascii_digit(code_point) && code_point != '-')
            return false;
    }
    // 8. CheckJoiners.
    return satisfies_contextj_rules(label);
}

// https://www.unicode.org/reports/tr46/#Processing, returning the labels, or null on any error.
std::optional<std::vector<std::u32string>> process(std::u32string_view domain_name, Options const& options) {
    IdnaMapping mapping;

    // 1. Map each code point by its status: disallowed is an error, ignored is dropped.
    std::u32string mapped;
    mapped.reserve(domain_name.size());
    for (char32_t const code_point : domain_name) {
        auto const& replacement = mapping.map(code_point);
        if (!replacement)
            return std::nullopt;
        mapped += *replacement;
    }

    // 2. Normalize to Normalization Form C.
    auto normalized = to_nfc(mapped);
    if (!normalized)
        return std::nullopt;

    // 3. Break into labels at FULL STOP.
    auto labels = split_on_dots(*normalized);

    // 4. Convert and validate each label.
    for (auto& label : labels) {
        if (label.starts_with(ace_prefix)) {
            // 4.1.1. An A-label is ASCII.
            if (!is_ascii_string(std::u32string_view(label)))
                return std::nullopt;
            // 4.1.2. Its Punycode decodes (invalid Punycode is not ignored here).
            auto decoded = punycode_decode(utf8_encode(std::u32string_view(label).substr(ace_prefix.size())));
            if (!decoded)
                return std::nullopt;
            // 4.1.3. It stands for something that is neither empty nor plain ASCII.
            if (decoded->empty() || is_ascii_string(std::u32string_view(*decoded)))
                return std::nullopt;
            label = std::move(*decoded);
        }
        // 4.1.4 and 4.2. The label, decoded or not, meets the validity criteria.
        if (!is_valid_label(label, options, mapping))
            return std::nullopt;
    }

    // CheckBidi: in a Bidi domain name every label meets the Bidi Rule.
    bool is_bidi_domain_name = false;
    for (auto const& label : labels)
        is_bidi_domain_name = is_bidi_domain_name || has_right_to_left_code_point(label);
    if (is_bidi_domain_name) {
        for (auto const& label : labels) {
            if (!satisfies_bidi_rule(label))
                return std::nullopt;
        }
    }
    return labels;
}

// https://www.unicode.org/reports/tr46/#ToASCII step 3, VerifyDnsLength.
bool has_dns_lengths(std::vector<std::string> const& labels) {
    std::size_t total = 0;
    for (std::size_t index = 0; index < labels.size(); ++index) {
        bool const is_root_label = index + 1 == labels.size() && index > 0 && labels[index].empty();
        if (is_root_label)
            break;
        if (labels[index].empty() || labels[index].size() > 63)
            return false;
        total += labels[index].size() + (index > 0 ? 1 : 0);
    }
    return total >= 1 && total <= 253;
}

} // namespace

std::optional<std::string> unicode_to_ascii(std::u32string_view domain_name, BeStrict be_strict) {
    Options const options = options_for(be_strict);

    // 1. Process the domain name.
    auto const labels = process(domain_name, options);
    if (!labels)
        return std::nullopt;

    // 2. Labels with non-ASCII code points become "xn--" and their Punycode.
    std::vector<std::string> ascii_labels;
    ascii_labels.reserve(labels->size());
    for (auto const& label : *labels) {
        if (is_ascii_string(std::u32string_view(label))) {
            ascii_labels.push_back(utf8_encode(label));
            continue;
        }
        auto encoded = punycode_encode(label);
        if (!encoded)
            return std::nullopt;
        ascii_labels.push_back("xn--" + *encoded);
    }

    // 3. VerifyDnsLength.
    if (options.verify_dns_length && !has_dns_lengths(ascii_labels))
        return std::nullopt;

    std::string output;
    for (std::size_t index = 0; index < ascii_labels.size(); ++index) {
        if (index > 0)
            output.push_back('.');
        output += ascii_labels[index];
    }
    return output;
}

Result<std::string> domain_to_ascii(std::u32string_view domain, BeStrict be_strict) {
    bool const strict = be_strict == BeStrict::Yes;
    bool const is_ascii_domain = is_ascii_string(domain);

    // 1. Unicode ToASCII. For an ASCII domain without "xn--" labels it only lower-cases, so it need not
    //    run.
    std::optional<std::string> result;
    if (!strict && is_ascii_domain && !has_a_label(domain))
        result = ascii_lowercase(domain);
    else
        result = unicode_to_ascii(domain, be_strict);

    // 2. Its failure is a domain-to-ASCII failure, except that an ASCII domain is then lower-cased and
    //    kept: hosts with malformed "xn--" labels are in use on the web, and browsers accept them.
    if (!result) {
        if (strict || !is_ascii_domain)
            return failure(ValidationError::DomainToAscii);
        result = ascii_lowercase(domain);
    }

    // 3-4. The result is not empty and holds no forbidden domain code point (guaranteed by ToASCII
    //      when strict, checked here either way).
    if (result->empty())
        return failure(ValidationError::DomainToAscii);
    for (char const c : *result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return failure(ValidationError::DomainInvalidCodePoint);
    }
    return std::move(*result);
}

Result<std::string> domain_to_ascii(std::string_view domain, bool be_strict) {
    return domain_to_ascii(utf8_decode_without_bom(domain), be_strict ? BeStrict::Yes : BeStrict::No);
}

} // namespace trellis::url
