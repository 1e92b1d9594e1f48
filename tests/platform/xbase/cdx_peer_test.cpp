// Tags written here, read back by an independent reader (Perl XBase::Index from libdbd-xbase-perl):
// the same keys and record numbers in the same order. A missing peer is a failure.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "cdx_support_test.h"
#include "xbase/cdx.h"

namespace {

using cdxtest::Entry;
using cdxtest::numKey;
using cdxtest::pad;
using cdxtest::TempDir;
using Model = std::set<Entry>;

// Fills one index file with tags of differing key lengths and types, then has a Perl script dump
// each tag and compares its lines with expected ones. A TagCase carries both the settings of a tag
// and its model, the sorted set of entries that serves to fill the tag and, through peerLine, to
// make the expected lines. The last tag is changed entry by entry, with the model changed
// alongside. The bag is closed at the end of its block, before runPeer starts the script on the
// file.
double numValue(const std::string& k) {
    uint64_t bits = 0;
    for (unsigned char c : k) bits = (bits << 8) | c;
    // A set top bit marks a key whose sign bit alone was flipped, so it is flipped back: BF F0
    // followed by zeros becomes 1.0. Without it the whole key was inverted, as for a negative
    // number.
    bits = (bits >> 63) ? bits ^ (uint64_t(1) << 63) : ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

struct TagCase {
    std::string name;
    int keyLen;
    char type;
    bool descending;
    std::string forExpr;
    Model model;
};

// What the peer prints for one entry: character keys in hex without trailing blanks, numbers
// with 17 significant digits.
std::string peerLine(const TagCase& t, const Entry& e) {
    char buf[64];
    std::string k;
    if (t.type == 'N') {
        std::snprintf(buf, sizeof buf, "%.17g", numValue(e.first));
        k = buf;
    } else {
        std::string s = e.first;
        while (!s.empty() && s.back() == ' ') s.pop_back();
        // As plain char, 0xE9 could turn negative and print as ffffffe9.
        for (unsigned char c : s) {
            std::snprintf(buf, sizeof buf, "%02x", c);
            k += buf;
        }
    }
    return k + "\t" + std::to_string(e.second);
}

std::vector<std::string> runPeer(const std::string& cdx, const std::string& tag, char type, int& status) {
    // Error output joins the normal output, so when the script fails its message is among the
    // lines and the test can show the first one.
    const std::string cmd = "perl " + std::string(KV_SOURCE_DIR) + "/tests/platform/xbase/peers/cdx_dump.pl '" + cdx +
                            "' " + tag + " " + std::string(1, type) + " 2>&1";
    std::vector<std::string> lines;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return lines;
    }
    std::string line;
    for (int c; (c = std::fgetc(p)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += char(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    status = pclose(p);
    return lines;
}

TEST(CdxPeer, PerlXBaseIndexReadsEveryTagInStoredOrder) {
    TempDir dir;
    const std::string path = dir.file("PEER.CDX");
    std::mt19937 rng(99);
    auto word = [&](const char* alphabet, int maxLen) {
        std::string w;
        const int n = 1 + int(rng() % unsigned(maxLen));
        for (int i = 0; i < n; ++i) w += alphabet[rng() % std::strlen(alphabet)];
        return w;
    };
    std::vector<TagCase> tags;
    {  // two bytes, blank second byte and bytes above 0x7F
        // Five letters and two places give at most 25 different keys for 800 records, so runs of
        // equal keys are ordered by record number alone.
        TagCase t{"C2", 2, 'C', false, "", {}};
        for (uint32_t r = 1; r <= 800; ++r) t.model.insert({pad(word("AB \xE9\x8A", 2), 2), r});
        tags.push_back(t);
    }
    {
        TagCase t{"C10", 10, 'C', false, "", {}};
        for (uint32_t r = 1; r <= 3000; ++r) t.model.insert({pad(word("KLMNOP", 10), 10), r});
        tags.push_back(t);
    }
    {  // more than 4095 records: wider leaf entries; keys whose shared bytes reach a dropped trail
        TagCase t{"C60", 60, 'C', false, "", {}};
        for (uint32_t r = 1; r <= 6000; ++r)
            t.model.insert({pad(word("GROTE ", 8) + " DU " + word("LOUP ", 30), 60), r});
        t.model.insert({pad("A", 60), 6001});
        t.model.insert({pad("A", 57) + "  X", 6002});
        tags.push_back(t);
    }
    {  // deep tree of 210-byte keys: folder + file name
        // An interior entry takes 210 + 8 bytes, so a 512-byte page with its 12-byte header holds
        // no more than two, which drives the depth.
        TagCase t{"C210", 210, 'C', false, "", {}};
        for (uint32_t r = 1; r <= 21000; ++r)
            t.model.insert(
                {pad(pad("C:\\FOTO\\" + word("ABCDEFGHIJ", 12) + "\\", 150) + word("XYZ", 20) + ".JPG", 210), r});
        tags.push_back(t);
    }
    {
        TagCase t{"N8", 8, 'N', false, "", {}};
        // Gives -2500 to 2500 in steps of 0.125, which a double holds exactly.
        for (uint32_t r = 1; r <= 3000; ++r) t.model.insert({numKey((double(rng() % 40001) - 20000) / 8), r});
        t.model.insert({numKey(0.0), 3001});
        t.model.insert({numKey(-0.0), 3002});
        t.model.insert({numKey(1e300), 3003});
        tags.push_back(t);
    }
    {
        // The expected lines still run from the lowest key up, so the descending flag must not
        // change the order in which keys are stored.
        TagCase t{"DESC", 10, 'C', true, "", {}};
        for (uint32_t r = 1; r <= 1000; ++r) t.model.insert({pad(std::to_string(rng() % 900), 10), r});
        tags.push_back(t);
    }
    {
        TagCase t{"FORTAG", 10, 'C', false, "!DELETED()", {}};
        for (uint32_t r = 2; r <= 2000; r += 2) t.model.insert({pad(word("QRS", 6), 10), r});
        tags.push_back(t);
    }
    {
        auto bag = xb::CdxBag::create(path);
        for (const TagCase& t : tags) {
            xb::CdxKeySet ks(t.keyLen);
            for (const auto& e : t.model) ks.add(e.first, e.second);
            bag.createTag(t.name, "KEY", t.forExpr, t.keyLen, t.type, t.descending, ks);
        }
        // A tag kept up by single inserts and removes: split, merged and emptied pages, and
        // leaves that removals left sparse beside fuller neighbours.
        TagCase t{"INCR", 20, 'C', false, "", {}};
        bag.createTag(t.name, "KEY", "", 20, 'C', false, xb::CdxKeySet(20));
        for (uint32_t r = 1; r <= 4000; ++r) {
            Entry e{pad(word("TUVW", 14), 20), 1 + uint32_t(rng() % 9000)};
            // A random pair may come up twice; the model turns it away and the index is then not
            // asked, so each insert made must report true.
            if (t.model.insert(e).second) {
                ASSERT_TRUE(bag.insert(t.name, e.first, e.second));
            }
        }
        for (int i = 0; i < 3200; ++i) {
            auto it = t.model.begin();
            std::advance(it, rng() % t.model.size());
            // The iterator supplies the key, so the index entry goes before the model's is erased.
            ASSERT_TRUE(bag.remove(t.name, it->first, it->second));
            t.model.erase(it);
        }
        tags.push_back(t);
        ASSERT_TRUE(bag.check().empty());
    }
    for (const TagCase& t : tags) {
        int status = 0;
        const std::vector<std::string> got = runPeer(path, t.name, t.type == 'N' ? 'N' : 'C', status);
        ASSERT_EQ(status, 0) << "the peer failed on tag " << t.name << ": " << (got.empty() ? "" : got.front());
        std::vector<std::string> want;
        for (const auto& e : t.model) want.push_back(peerLine(t, e));
        // The sizes are compared first because the loop below reads got by the index of want.
        ASSERT_EQ(got.size(), want.size()) << t.name;
        for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << t.name << " entry " << i;
    }
}

}  // namespace
