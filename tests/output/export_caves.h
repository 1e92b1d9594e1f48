#pragma once
// The awkward caves that every writer is checked over.
#include "export_fixture.h"

namespace exporttest {

inline const std::string kHistory = "Found 1950\r\nby us\nthen \x01 ]]> <b>x</b>";

// 1: a number with a point, a name with " ; < & | >, images, memos with CR LF, a lone LF, a control
//    character, "]]>" and markup, and one over 1,000 characters; confidential.
// 2: no number, accents, southern and western, altitude 0, negative depth, no date.
// 3: ten characters of number, a name longer than its 50 characters (stored cut), a system missing from the table.
// 4: "12/3", accents, no position.
// 5: a number of one sign, a blank status, negative altitude, longitude and latitude of 0 or less.
inline std::vector<Cave> awkwardCaves() {
    std::vector<Cave> c(5);
    c[0].number = "A.12";
    c[0].name = "Grotte \"du\" Loup; <&|>";
    c[0].status = "X";
    c[0].country = "BE";
    c[0].corsys = "BE72";
    c[0].x = 207.48;
    c[0].y = 96.25;
    c[0].z = 1234.5;
    c[0].confidential = true;
    c[0].texts = {{"CALOCAL", "Namur"}, {"CAHISTORY", kHistory}, {"CADESCRIP", std::string(1200, 'd')}};
    c[0].numbers = {{"CADEV", 1250.5}, {"CADEPTH", 87.4}};
    c[0].dates = {{"CAENTDATE", "20070305"}};
    c[1].name = "Sans num\xc3\xa9ro";
    c[1].status = "/";
    c[1].corsys = "BE72";
    c[1].x = 300;
    c[1].y = 100;
    c[1].z = 0;
    c[1].numbers = {{"CADEV", 10}, {"CADEPTH", -5.5}};
    c[2].number = "1234567890";
    c[2].name = "A name that is far too long to fit in the fifty characters";
    c[2].status = "?";
    c[2].corsys = "NOSUCH";
    c[2].x = 1;
    c[2].y = 1;
    c[2].z = 0.4;
    c[3].number = "12/3";
    c[3].name = "\xc3\x89\xc3\xa8\xc3\xa0\xc3\xa7";
    c[3].status = "O";
    c[3].corsys = "BE72";
    c[3].x = 0;
    c[3].y = 50;
    c[3].z = 5;
    c[4].number = "-";
    c[4].name = "Neg";
    c[4].status = " ";
    c[4].corsys = "BE72";
    c[4].x = 400;
    c[4].y = 200;
    c[4].z = -12.6;
    c[4].numbers = {{"CADEV", 1234.5}, {"CADEPTH", 87.0}};
    return c;
}

inline const std::vector<ImageLink> kImages = {
    {1, "..\\Images\\", "Pic1.JPG", "a < b ]]> & c", "20200102", "Me & you"},
    {1, "C:\\Photos\\", "X.jpg", "", "", ""},
};

}  // namespace exporttest
