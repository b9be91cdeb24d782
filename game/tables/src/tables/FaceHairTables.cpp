/*
 * Loads the face and hair styles and answers what credit a style costs. Both tables share the same
 * two templates, which differ only in the record type and the id member passed in.
 */
#include "FaceAndGrowthTables.h"
#include "TableLoader.h"

RecordList<FaceInfo> FaceList;
RecordList<HairInfo> HairList;

namespace {
constexpr auto kFaceColumns = columns<FaceInfo>(
    col("type", &FaceInfo::type),
    col("face_id", &FaceInfo::face_id),
    col("credit", &FaceInfo::credit),
    col("name", &FaceInfo::name));

constexpr auto kHairColumns = columns<HairInfo>(
    col("type", &HairInfo::type),
    col("hair_id", &HairInfo::hair_id),
    col("credit", &HairInfo::credit),
    col("name", &HairInfo::name));

// Decides on the filled record, so the type column must stay in both column lists.
template <typename T>
bool IsTypeOne(const T& style) { return style.type == 1; }

// Faces and hair styles list only their type-1 rows, from an empty list.
template <typename T, typename Columns>
void LoadTypeOneRows(const char* path, const Columns& columns, RecordList<T>& list)
{
    // The filter drops rows of other types before they reach the list, so the credit lookups below
    // cannot find them.
    LoadCsv(path, columns, append(list), { .clearFirst = true, .rowFilter = IsTypeOne<T> });
}

template <typename T>
int32_t CreditOf(const RecordList<T>& list, int32_t T::*id, int32_t value)
{
    const T* style = list.findFirst(id, value);
    // An unknown id gives 0, which looks the same as a style whose credit is 0.
    return style ? style->credit : 0;
}
} // namespace

void LoadFaceTable(const char* path) { LoadTypeOneRows(path, kFaceColumns, FaceList); }
void LoadHairTable(const char* path) { LoadTypeOneRows(path, kHairColumns, HairList); }

int32_t GetFaceCredit(int32_t faceId) { return CreditOf(FaceList, &FaceInfo::face_id, faceId); }
int32_t GetHairCredit(int32_t hairId) { return CreditOf(HairList, &HairInfo::hair_id, hairId); }
