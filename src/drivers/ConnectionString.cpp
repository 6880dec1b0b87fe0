#include "drivers/ConnectionString.h"

#include <algorithm>
#include <string_view>

#include "client/Session.h"
#include "client/ascii.h"

namespace {

bool IsKey(const std::string& text, const char* key)
{
    return EqualsIgnoringCase(text, key);
}

bool IsNaming(const std::string& key)
{
    return IsKey(key, "DRIVER") || IsKey(key, "DSN");
}

bool Mentions(const std::string& text, std::span<const char* const> words)
{
    return std::ranges::any_of(words,
                               [&](const char* word) { return ContainsIgnoringCase(text, word); });
}

bool MentionsSecret(const std::string& text)
{
    static constexpr const char* kWords[] = {"PWD", "PASS", "TOKEN", "SECRET", "IDENTIFIED BY"};
    return Mentions(text, kWords);
}

// Whether the value of such a key is a secret, however the words in its name are parted.
bool NamesSecret(std::string key)
{
    static constexpr const char* kWords[] = {"KEY", "CREDENTIAL", "AUTHCODE"};
    std::erase_if(key, [](char c) { return !IsAlphanumericInAscii(c); });
    return MentionsSecret(key) || Mentions(key, kWords) || IsKey(key, "PAT");
}

// Whether a value has such a key and its value inside, as options of a server's have.
bool HasSecretKey(std::string_view value)
{
    for (auto equals = value.find('='); equals != std::string::npos;
         equals = value.find('=', equals + 1)) {
        const auto before = value.substr(0, equals);
        const auto key = before.substr(0, before.find_last_not_of(' ') + 1);
        if (NamesSecret(std::string(key.substr(key.find_last_of(" {,;&?=\"'") + 1)))) {
            return true;
        }
    }
    return false;
}

// Whether a password may stand before an @: scheme://user:password@host, user/password@host. A path
// begins with its slash.
bool HasLogin(const std::string& value)
{
    const auto scheme = value.find("://");
    if (scheme != std::string::npos && value.find('@', scheme) != std::string::npos) {
        return true;
    }
    const auto slash = value.find('/');
    const auto user = value.substr(0, slash).find_last_of(" {=:,\"'") + 1;
    return slash != std::string::npos && slash > user &&
           value.find('@', slash) != std::string::npos;
}

// Where the item that starts here ends. Drivers let a value in braces have semicolons, and a pair
// of closing braces for one.
std::size_t EndOfItem(const std::string& text, std::size_t start)
{
    const auto semicolon = std::min(text.find(';', start), text.size());
    const auto equals = text.find('=', start);
    const auto value = equals < semicolon ? text.find_first_not_of(' ', equals + 1) : semicolon;
    if (value >= semicolon || text[value] != '{') {
        return semicolon;
    }
    auto brace = text.find('}', value);
    while (brace != std::string::npos && text[brace + 1] == '}') {
        brace = text.find('}', brace + 2);
    }
    return std::min(brace == std::string::npos ? brace : text.find(';', brace), text.size());
}

std::string WithoutBlanksBehind(const std::string& text)
{
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

std::string WithoutBraces(const std::string& text)
{
    const bool has_braces = text.size() >= 2 && text.front() == '{' && text.back() == '}';
    return has_braces ? text.substr(1, text.size() - 2) : text;
}

ConnectionString::ConnectionString(const std::string& text)
    : is_misread_(!IsConnectionString(text) && text.find('=') != std::string::npos)
{
    const std::string whole = IsConnectionString(text) ? text : "DSN=" + text;
    for (std::size_t start = 0; start < whole.size();) {
        const auto end = EndOfItem(whole, start);
        Item item{whole.substr(start, end - start), "", ""};
        if (const auto equals = item.text.find('='); equals != std::string::npos) {
            item.key = item.text.substr(0, equals);
            item.value = item.text.substr(equals + 1);
        }
        if (!item.text.empty()) {
            items_.push_back(item);
        }
        start = end + 1;
    }
}

std::string ConnectionString::First(const char* key) const
{
    const auto found =
        std::ranges::find_if(items_, [&](const Item& item) { return IsKey(item.key, key); });
    return found == items_.end() ? "" : found->value;
}

std::optional<std::string> ConnectionString::Last(std::span<const char* const> keys) const
{
    std::optional<std::string> value;
    for (const Item& item : items_) {
        if (std::ranges::any_of(keys, [&](const char* key) { return IsKey(item.key, key); })) {
            value = item.value;
        }
    }
    return value;
}

bool ConnectionString::Has(const char* key) const
{
    return std::ranges::any_of(items_, [&](const Item& item) { return IsKey(item.key, key); });
}

bool ConnectionString::HasBlanks() const
{
    return std::ranges::any_of(items_, [](const Item& item) {
        const std::string key = WithoutBlanksBehind(item.key);
        return IsNaming(key) &&
               (key != item.key || item.value.starts_with(' ') || item.value.ends_with(' '));
    });
}

// A name may well have such a word in it, but no equals sign behind.
bool ConnectionString::HoldsSecret(const Item& item)
{
    const std::string& value = item.key.empty() ? item.text : item.value;
    return NamesSecret(item.key) || HasSecretKey(value) || HasLogin(value) ||
           (MentionsSecret(item.value) &&
            (!IsNaming(item.key) || item.value.find('=') != std::string::npos));
}

std::string ConnectionString::SecretName() const
{
    const auto found = std::ranges::find_if(
        items_, [](const Item& item) { return IsNaming(item.key) && HoldsSecret(item); });
    return found == items_.end() ? "" : WithoutBraces(found->value);
}

// An item without an equals sign may be the rest of the value before it.
std::string ConnectionString::Masked() const
{
    std::string masked;
    bool is_secret = false;
    for (const Item& item : items_) {
        masked += masked.empty() ? "" : ";";
        if (!item.key.empty()) {
            is_secret = HoldsSecret(item);
            masked += is_secret ? item.key + "=***" : item.text;
        } else {
            masked += is_secret || HoldsSecret(item) ? "***" : item.text;
        }
    }
    return masked;
}

std::string ConnectionString::Through(
    const std::string& driver,
    const std::vector<std::pair<std::string, std::string>>& source_keys) const
{
    std::string through = "DRIVER=" + driver;
    for (const auto& [key, value] : source_keys) {
        if (!Has(key.c_str())) {
            const bool needs_braces = value.find(';') != std::string::npos;
            through += ";" + key + "=" + (needs_braces ? "{" + value + "}" : value);
        }
    }
    for (const Item& item : items_) {
        const bool is_replaced =
            IsKey(item.key, "DRIVER") || (!source_keys.empty() && IsKey(item.key, "DSN"));
        through += is_replaced ? "" : ";" + item.text;
    }
    return through;
}
