// The one written description of dov's JSON documents (tests/data/json_shapes.json)
// and the check of a document against it: every key listed is there (unless
// optional), no key is there that is not listed, every value of its kind.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

inline const nlohmann::json& JsonShapes() {
    static const nlohmann::json shapes = [] {
        std::ifstream in(std::string(DOV_TEST_DATA) + "/json_shapes.json");
        if (!in) throw std::runtime_error("missing test fixture tests/data/json_shapes.json");
        return nlohmann::json::parse(in);
    }();
    return shapes;
}

// What is wrong with value as the type expression says it ("string|null",
// "[fault]", "station"), at the path given; empty when nothing.
inline std::string JsonShapeFaults(const nlohmann::json& value, const nlohmann::json& type, const std::string& at) {
    if (type.is_array()) {
        if (!value.is_array()) return at + ": " + value.dump().substr(0, 80) + " is not a list\n";
        std::string faults;
        for (size_t k = 0; k < value.size(); ++k) faults += JsonShapeFaults(value[k], type[0], at + "[" + std::to_string(k) + "]");
        return faults;
    }
    const std::string expression = type.get<std::string>();
    std::string tried;
    for (size_t from = 0; from <= expression.size();) {
        const size_t bar = std::min(expression.find('|', from), expression.size());
        const std::string one = expression.substr(from, bar - from);
        from = bar + 1;
        if (one == "string" ? value.is_string()
            : one == "integer" ? value.is_number_integer()
            : one == "boolean" ? value.is_boolean()
            : one == "null" ? value.is_null()
            : false)
            return "";
        const auto& shapes = JsonShapes().at("shapes");
        if (!shapes.contains(one)) continue;
        if (!value.is_object()) continue;
        std::string faults;
        const auto& shape = shapes.at(one);
        for (const auto& [key, keyType] : shape.items()) {
            const bool optional = key.back() == '?';
            const std::string name = optional ? key.substr(0, key.size() - 1) : key;
            if (!value.contains(name)) {
                if (!optional) faults += at + ": no key '" + name + "' (" + one + ")\n";
                continue;
            }
            faults += JsonShapeFaults(value.at(name), keyType, at + "." + name);
        }
        for (const auto& [key, v] : value.items())
            if (!shape.contains(key) && !shape.contains(key + "?")) faults += at + ": key '" + key + "' is not in " + one + "\n";
        if (one == "error" && value.contains("kind") && value.at("kind").is_string()) {
            const auto& kinds = JsonShapes().at("kinds");
            if (std::find(kinds.begin(), kinds.end(), value.at("kind")) == kinds.end())
                faults += at + ".kind: '" + value.at("kind").get<std::string>() + "' is not one of the kinds\n";
        }
        if (faults.empty()) return "";
        tried += faults;
    }
    return tried.empty() ? at + ": " + value.dump().substr(0, 80) + " is not " + expression + "\n" : tried;
}

// The document has the named shape; the failure names every place that has not.
inline void ExpectJsonShape(const std::string& text, const std::string& shape, const std::string& what) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": not JSON (" << e.what() << "): " << text.substr(0, 300);
        return;
    }
    const std::string faults = JsonShapeFaults(doc, shape, shape);
    EXPECT_EQ(faults, "") << what << ": " << text.substr(0, 600);
}
