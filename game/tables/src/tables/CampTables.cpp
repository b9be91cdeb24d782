#include "CampTables.h"
#include "TableLoader.h"

RecordList<CampInfo> CampList;
RecordList<CampOfficeInfo> CampOfficeList28;
RecordList<CampOfficeInfo> CampOfficeList29;
RecordList<CampBattleInfo> CampBattleList;
RecordList<TroopsLvlInfo> TroopsLvlList;

namespace {
// A "campTable" row holds the columns of all three kinds; its flag says
// which record it makes.
struct CampRow : CampInfo, CampOfficeInfo, CampBattleInfo {
    int32_t flag { 0 };
};

// A column of one kind's part, read only in rows of that kind: the parts a
// row does not make were read only to be freed again.
template <typename Column>
struct OfKind {
    using Record = CampRow;
    static constexpr int32_t kWidth = Column::kWidth;
    static constexpr bool kAnyOrder = Column::kAnyOrder;
    int32_t flag;
    Column column;

    void Resolve(KTableFile& table, int32_t* numbers) const { column.Resolve(table, numbers); }
    void ReadIn(KTableFile& table, int32_t row, const KTableFile::RowView& view, const int32_t* numbers,
                CampRow& record) const
    {
        if (record.flag == flag)
            column.ReadIn(table, row, view, numbers, record);
    }
};
template <typename Column>
constexpr OfKind<Column> ofKind(int32_t flag, Column column)
{
    return { flag, column };
}

// The flag first: it says which part the row's other columns fill.
constexpr auto kCampColumns = columns<CampRow>(
    col("flag", &CampRow::flag),
    ofKind(1, col("camp_id", &CampInfo::camp_id)),
    ofKind(1, col("camp_name", &CampInfo::camp_name)),
    ofKind(1, col("camp_desc", &CampInfo::camp_desc)),
    ofKind(1, col("camp_icon", &CampInfo::camp_icon)),
    ofKind(2, col("camp_id", &CampOfficeInfo::camp_id)),
    ofKind(2, col("office_id", &CampOfficeInfo::office_id)),
    ofKind(2, col("office_name", &CampOfficeInfo::office_name)),
    ofKind(2, col("office_icon", &CampOfficeInfo::office_icon)),
    ofKind(2, col("office_needrank", &CampOfficeInfo::office_needrank)),
    ofKind(2, col("office_money", &CampOfficeInfo::office_money)),
    ofKind(2, numbered("office_items%d", 1, &CampOfficeInfo::office_items, list(ParseIntItems16))),
    ofKind(3, col("battle", &CampBattleInfo::battle)),
    ofKind(3, col("battle_name", &CampBattleInfo::battle_name)),
    ofKind(3, col("battle_desc", &CampBattleInfo::battle_desc)),
    ofKind(3, col("battle_needlvl", &CampBattleInfo::battle_needlvl)));

template <typename T>
void AppendPart(RecordList<T>& list, CampRow& row)
{
    T* record = NewRecord<T>();
    *record = std::move(static_cast<T&>(row));
    list.append(record);
}

RecordList<CampOfficeInfo>* OfficesOf(int32_t camp)
{
    switch (Low16(camp)) {
    case 28: return &CampOfficeList28;
    case 29: return &CampOfficeList29;
    default: return nullptr;
    }
}

// The row's own kind of record goes to its list; the row itself goes.
struct CampFiling {
    void Clear() { }
    void Begin(int32_t) { }
    bool File(CampRow* row, int32_t)
    {
        bool kept = true;
        if (row->flag == 1)
            AppendPart<CampInfo>(CampList, *row);
        else if (row->flag == 2 && OfficesOf(row->CampOfficeInfo::camp_id))
            AppendPart<CampOfficeInfo>(*OfficesOf(row->CampOfficeInfo::camp_id), *row);
        else if (row->flag == 3)
            AppendPart<CampBattleInfo>(CampBattleList, *row);
        else
            kept = false;
        DeleteRecord(row);
        return kept;
    }
};

// The troops rows carry their own "level" into max_level; the last row's
// then holds for all (the rows stand in level order).
constexpr auto kTroopsColumns = columns<TroopsLvlInfo>(
    col("exp", &TroopsLvlInfo::exp),
    col("max_value", &TroopsLvlInfo::max_value),
    col("level", &TroopsLvlInfo::max_level),
    col("effects", &TroopsLvlInfo::effects, list(ParseLevelPropEffects)));
} // namespace

void LoadCampTable(const char* path) { LoadCsv(path, kCampColumns, CampFiling {}); }

void LoadTroopsLvlTable(const char* path)
{
    LoadCsv(path, kTroopsColumns, append(TroopsLvlList), { .clearFirst = true });
    if (TroopsLvlList.IsEmpty())
        return;
    int32_t maxLevel = TroopsLvlList[TroopsLvlList.Count() - 1]->max_level;
    for (TroopsLvlInfo* troops : TroopsLvlList)
        troops->max_level = maxLevel;
}

void FreeCampTable()
{
    CampList.clearAndFree();
    CampOfficeList28.clearAndFree();
    CampOfficeList29.clearAndFree();
    CampBattleList.clearAndFree();
}

void FreeTroopsLvlTable() { TroopsLvlList.clearAndFree(); }

const CampInfo* GetCampInfo(int32_t id) { return CampList.findFirst(&CampInfo::camp_id, uint16_t(id)); }
const RecordList<CampOfficeInfo>* GetCampOffices(int32_t camp) { return OfficesOf(camp); }

const CampOfficeInfo* GetCampOfficeInfo(int32_t camp, int32_t index)
{
    const RecordList<CampOfficeInfo>* offices = OfficesOf(camp);
    return offices ? offices->at(index) : nullptr;
}

const CampOfficeInfo* GetCampOfficeInfoByGuid(int32_t camp, int32_t guid)
{
    const RecordList<CampOfficeInfo>* offices = OfficesOf(camp);
    return offices ? offices->findFirst(&CampOfficeInfo::office_id, guid) : nullptr;
}

const CampBattleInfo* GetCampBattleInfo(int32_t index) { return CampBattleList.at(index); }
const TroopsLvlInfo* GetTroopsLvlInfo(int32_t index) { return TroopsLvlList.at(index); }
