#include "common/appobject.h"
#include "common/texts.h"

kv::ChoiceList MYAPP::FILLCBCOMPAREFIELD() const {
    // The text's first word tells the filter window the field's kind; the order is the one the
    // users know, so the old numbers follow the number although their texts came last.
    static constexpr std::pair<int, const char*> kFields[] = {
        {1470, "CANAME"},   {1471, "CANUMBER"}, {1494, "CAOLDNR1"},  {1495, "CAOLDNR2"},  {1472, "CAPROVDEP"},
        {1473, "CALOCAL"},  {1474, "CACYCODE"}, {1475, "CASYSTEM"},  {1476, "CAMASSIF"},  {1477, "CANAMESYN"},
        {1478, "CAINVNR"},  {1479, "CAAREA"},   {1480, "CAZONE"},    {1481, "CAMAP"},     {1482, "CAEXPLNAME"},
        {1483, "CAAUTHOR"}, {1484, "CACONFID"}, {1485, "CAMODDATE"}, {1486, "CAENTDATE"}, {1487, "CADEV"},
        {1488, "CADEV2"},   {1489, "CADEPTH"},  {1490, "CADEPTH2"},  {1491, "CAXCOORD"},  {1492, "CAYCOORD"},
        {1493, "CAZCOORD"},
    };
    kv::ChoiceList list;
    list.reserve(std::size(kFields));
    for (const auto& [text, field] : kFields) list.emplace_back(KELTXT(text), QString::fromLatin1(field));
    return list;
}

kv::ChoiceList MYAPP::FILLCBCACORPREC() const {
    // Fixed in the program: the stored values are what the cave table holds in CACORPREC.
    static constexpr std::pair<const char*, const char*> kPrecisions[] = {
        {"+/- 1m", "1"},     {"+/- 5m", "5"},     {"+/- 10m", "10"}, {"+/- 15m", "15"}, {"+/- 20m", "20"},
        {"+/- 30m", "30"},   {"+/- 40m", "40"},   {"+/- 50m", "50"}, {"+/- 75m", "75"}, {"+/- 100m", "100"},
        {"+/- 150m", "150"}, {"+/- 200m", "200"}, {">200m", ">200"},
    };
    kv::ChoiceList list;
    list.reserve(std::size(kPrecisions));
    for (const auto& [text, value] : kPrecisions)
        list.emplace_back(QString::fromLatin1(text), QString::fromLatin1(value));
    return list;
}
