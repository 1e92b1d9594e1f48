// Bulk builds from an order sorted beforehand: the same file as a build that sorts itself; an order
// that is not the keys' sorted permutation is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "cdx_support_test.h"
#include "xbase/cdx.h"
#include "xbase/error.h"

namespace {

using cdxtest::pad;

TEST(CdxSortedOrder, GivenOrderBuildsTheSameTagAndBadOrdersAreRefused) {
    cdxtest::TempDir dir;
    xb::CdxKeySet keys(6);
    const char* names[] = {"delta", "alpha", "Alpha", "zulu", "alpha", "b"};
    for (std::uint32_t r = 1; r <= 600; ++r) keys.add(pad(names[r % 6] + std::to_string(r % 7), 6), r);
    const std::vector<std::uint32_t> order = keys.sortedOrder();
    ASSERT_EQ(order.size(), keys.size());
    for (const bool given : {false, true}) {
        xb::CdxBag bag = xb::CdxBag::create(dir.file(given ? "B.CDX" : "A.CDX"));
        bag.createTag("T", "NAME", "", 6, 'C', false, keys, given ? &order : nullptr);
    }
    EXPECT_EQ(cdxtest::readAll(dir.file("A.CDX")), cdxtest::readAll(dir.file("B.CDX")));

    std::vector<std::vector<std::uint32_t>> bad;
    bad.push_back(std::vector<std::uint32_t>(order.rbegin(), order.rend()));  // reversed
    bad.push_back(order);
    bad.back()[5] = bad.back()[4];  // one key twice, another missing
    bad.push_back(order);
    bad.back().pop_back();  // short
    bad.push_back(order);
    bad.back()[0] = 600;  // out of range
    bad.push_back(order);
    std::swap(bad.back()[10], bad.back()[11]);  // two neighbours swapped
    xb::CdxBag bag = xb::CdxBag::create(dir.file("C.CDX"));
    for (const auto& o : bad) EXPECT_THROW(bag.createTag("T", "NAME", "", 6, 'C', false, keys, &o), xb::Error);
    EXPECT_TRUE(bag.tags().empty());
}

}  // namespace
