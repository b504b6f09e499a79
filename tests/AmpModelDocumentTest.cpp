// The two built-in amplifier model documents, read from the embedded resources through the same
// JSON pointers the amplifier loads them with: the fixed header, the six weight arrays in their
// shapes, and only finite numbers (a NaN weight would silence the channel through the chain's guard).

#include "BinaryData.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
struct ArrayShape
{
    const char* pointer;
    size_t rows, columns; // columns 0: a plain vector
};

const ArrayShape shapes[] = {
    { "/state_dict/rec.weight_ih_l0", 80, 2 }, { "/state_dict/rec.weight_hh_l0", 80, 20 },
    { "/state_dict/rec.bias_ih_l0", 80, 0 },   { "/state_dict/rec.bias_hh_l0", 80, 0 },
    { "/state_dict/lin.weight", 1, 20 },       { "/state_dict/lin.bias", 1, 0 },
};

bool allFinite (const nlohmann::json& values)
{
    for (const auto& v : values)
        if (v.is_array() ? ! allFinite (v) : ! (v.is_number() && std::isfinite (v.get<double>())))
            return false;
    return true;
}
} // namespace

TEST (AmpModelDocument, BothChannelsCarryTheNetworkTheAmplifierReads)
{
    const std::pair<const char*, int> documents[] = {
        { BinaryData::TOLVEN_CH_1_json, BinaryData::TOLVEN_CH_1_jsonSize },
        { BinaryData::TOLVEN_CH_2_json, BinaryData::TOLVEN_CH_2_jsonSize },
    };
    std::vector<std::string> firstRows;
    for (const auto& [data, size] : documents)
    {
        const auto doc = nlohmann::json::parse (std::string (data, (size_t) size));
        const auto& header = doc.at ("model_data");
        EXPECT_EQ (header.at ("model"), "SimpleRNN");
        EXPECT_EQ (header.at ("input_size"), 2);
        EXPECT_EQ (header.at ("skip"), 1);
        EXPECT_EQ (header.at ("output_size"), 1);
        EXPECT_EQ (header.at ("unit_type"), "LSTM");
        EXPECT_EQ (header.at ("num_layers"), 1);
        EXPECT_EQ (header.at ("hidden_size"), 20);
        EXPECT_EQ (header.at ("bias_fl"), true);

        for (const auto& shape : shapes)
        {
            SCOPED_TRACE (shape.pointer);
            const auto& a = doc.at (nlohmann::json::json_pointer (shape.pointer));
            ASSERT_TRUE (a.is_array());
            ASSERT_EQ (a.size(), shape.rows);
            for (const auto& row : a)
            {
                if (shape.columns == 0)
                    EXPECT_TRUE (row.is_number());
                else
                    EXPECT_EQ (row.size(), shape.columns);
            }
            EXPECT_TRUE (allFinite (a));
        }
        firstRows.push_back (doc.at (nlohmann::json::json_pointer ("/state_dict/rec.weight_hh_l0/0")).dump());
    }
    // two trained channels, not one document under two names
    EXPECT_NE (firstRows[0], firstRows[1]);
}
