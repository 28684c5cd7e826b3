/*
 * Reads the page's JSON request bodies into plain structs through nlohmann's SAX interface. Each
 * reader lists its fields as a name and a pointer into its struct, and FieldReader writes each
 * value into the field its key names as the parser reports it. A type mismatch, a repeated listed
 * key, syntax the parser refuses, or a top level that is not an object makes a handler return
 * false, so the reader returns nothing. Keys not listed are skipped together with whatever they
 * hold.
 */
#include "opi/routes/opi_requests.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace brisko {

namespace {

using json = nlohmann::json;
using Target = std::variant<std::string*, std::int64_t*, bool*>;

// seen catches a listed key given twice.
struct Field {
    std::string_view name;
    Target target;
    bool seen = false;
};

// Fills the known fields of a top-level object; a wrong type, a repeated field or anything but
// an object stops the parse.
class FieldReader : public nlohmann::json_sax<json> {
  public:
    explicit FieldReader(std::vector<Field> fields) : fields_(std::move(fields)) {}

    // null is allowed only as the value of an unlisted key or inside nested content; for a listed
    // field it stops the parse.
    bool null() override { return other(); }
    bool boolean(bool value) override {
        return fill([&](Target& t) { return assign<bool*>(t, value); });
    }
    bool number_integer(number_integer_t value) override {
        return fill([&](Target& t) { return assign<std::int64_t*>(t, value); });
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Above INT64_MAX, e.g. 9223372036854775808, a number goes the way of any other unfitting
        // value: refused for a listed field, skipped elsewhere.
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return other();
        }
        return number_integer(static_cast<std::int64_t>(value));
    }
    // A float never fills a field, so "poort": 4101.0 is refused.
    bool number_float(number_float_t, const string_t&) override { return other(); }
    bool binary(binary_t&) override { return other(); }
    bool string(string_t& value) override {
        return fill([&](Target& t) { return assign<std::string*>(t, std::move(value)); });
    }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    // Keys count only at the object's own level; pending_ is cleared first so that an unlisted key
    // after a listed one does not write into the earlier field.
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        pending_ = nullptr;
        for (Field& field : fields_) {
            if (field.name != name) continue;
            // Only listed keys are checked for repeats; an unlisted key may appear twice.
            if (field.seen) return false;
            field.seen = true;
            pending_ = &field;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    template <class Pointer, class Value>
    static bool assign(Target& target, Value&& value) {
        // get_if gives null when the field's pointer type differs from the value's JSON type, e.g.
        // a string for poort.
        auto* destination = std::get_if<Pointer>(&target);
        if (destination == nullptr) return false;
        **destination = std::forward<Value>(value);
        return true;
    }

    // A scalar: at the top of an object it must fit the pending field, if any.
    template <class Assign>
    bool fill(Assign assign_value) {
        // A bare scalar as the whole body is refused.
        if (depth_ == 0) return false;
        if (depth_ > 1 || pending_ == nullptr) return true;
        return assign_value(pending_->target);
    }

    // A null, float or binary is skipped inside nested content or under an unlisted key; at the
    // top, or as a listed field's value, it stops the parse.
    bool other() { return depth_ > 1 || (depth_ == 1 && pending_ == nullptr); }

    bool open(bool object) {
        // A top-level array is refused, and at the object's own level an object or array cannot be
        // a listed field's value.
        if (depth_ == 0 && !object) return false;
        if (depth_ == 1 && pending_ != nullptr) return false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    std::vector<Field> fields_;
    Field* pending_ = nullptr;
    int depth_ = 0;
};

bool read_fields(std::string_view body, std::vector<Field> fields) {
    // A body opening with a UTF-8 byte-order mark is refused outright.
    if (body.starts_with("\xEF\xBB\xBF")) return false;
    FieldReader reader(std::move(fields));
    // sax_parse returns false as soon as a handler does, including parse_error on bad syntax.
    return json::sax_parse(body.begin(), body.end(), &reader);
}

std::vector<Field> instelling_fields(Instelling& settings) {
    return {{"terminalIp", &settings.terminalIp},
            {"poort", &settings.poort},
            {"toestelPoort", &settings.toestelPoort},
            {"framing", &settings.framing}};
}

}  // namespace

std::optional<Instelling> read_instelling(std::string_view body) {
    Instelling settings;
    if (!read_fields(body, instelling_fields(settings))) return std::nullopt;
    return settings;
}

std::optional<BetaalAanvraag> read_betaal_aanvraag(std::string_view body) {
    BetaalAanvraag request;
    // A payment request carries the settings' keys at the same top level as bedrag and referentie;
    // keys missing from the body leave their fields at 0 or empty.
    auto fields = instelling_fields(request.instelling);
    fields.push_back({"bedrag", &request.bedrag});
    fields.push_back({"referentie", &request.referentie});
    if (!read_fields(body, std::move(fields))) return std::nullopt;
    return request;
}

std::optional<B> read_b(std::string_view body) {
    B answer;
    // A missing "akkoord" leaves it false; only true or false fill it.
    if (!read_fields(body, {{"akkoord", &answer.akkoord}})) return std::nullopt;
    return answer;
}

}  // namespace brisko
