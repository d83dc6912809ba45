#pragma once

// Declares an enum of the name-table family together with its canonical table:
//
//   QOV_ENUM(Lpf, ((low, "low"))((med, "med"))((high, "high")))
//
// expands, in the current namespace, to `enum class Lpf : std::int32_t` with the
// enumerators numbered 0.. in row order, and a description found by argument-dependent
// lookup that holds the type name ("Lpf") and the table. QOV_ENUM_WITH_ALIASES adds a
// table of extra input names: ((("microns"), um)) rows name an existing enumerator.
//
// Members whose values are given (single-bit flags) are declared with their values,
//
//   QOV_ENUM_VALUES(Item, ((depth, 1, "depth"))((frameRate, 2, "frame rate")))
//
// and an enum declared elsewhere joins the family with the table alone, placed in the
// enum's own namespace:
//
//   QOV_ENUM_NAMES(Choice, ((scales, "scales"))((annotations, "annotations")))

#include "core/enums/Entry.h"

#ifdef Q_MOC_RUN
// moc needs nothing of these tables, and expanding them costs most of its time.
#define QOV_ENUM(Name, rows)
#define QOV_ENUM_WITH_ALIASES(Name, rows, aliasRows)
#define QOV_ENUM_VALUES(Name, rows)
#define QOV_ENUM_NAMES(Name, rows)
#else

#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/seq/for_each_i.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>

#include <cstdint>

#define QOV_ENUM_DETAIL_ID(r, data, row) BOOST_PP_TUPLE_ELEM(2, 0, row),
#define QOV_ENUM_DETAIL_ROW(r, data, i, row) ::qov::enums::Entry{i, BOOST_PP_TUPLE_ELEM(2, 1, row)},
#define QOV_ENUM_DETAIL_ALIAS(r, E, row)                                                           \
    ::qov::enums::Entry{static_cast<std::int32_t>(E::BOOST_PP_TUPLE_ELEM(2, 1, row)),              \
                        BOOST_PP_TUPLE_ELEM(2, 0, row)},

#define QOV_ENUM_DETAIL_VALUED_ID(r, data, row)                                                    \
    BOOST_PP_TUPLE_ELEM(3, 0, row) = BOOST_PP_TUPLE_ELEM(3, 1, row),
#define QOV_ENUM_DETAIL_VALUED_ROW(r, data, row)                                                   \
    ::qov::enums::Entry{BOOST_PP_TUPLE_ELEM(3, 1, row), BOOST_PP_TUPLE_ELEM(3, 2, row)},
#define QOV_ENUM_DETAIL_NAMED_ROW(r, E, row)                                                       \
    ::qov::enums::Entry{static_cast<std::int32_t>(E::BOOST_PP_TUPLE_ELEM(2, 0, row)),              \
                        BOOST_PP_TUPLE_ELEM(2, 1, row)},

#define QOV_ENUM_DETAIL_TABLE(Name, entries)                                                       \
    struct QovNames_##Name {                                                                       \
        static constexpr const char* typeName = BOOST_PP_STRINGIZE(Name);                          \
        static constexpr ::qov::enums::Entry table[] = {entries};                                  \
    };                                                                                             \
    constexpr QovNames_##Name qovEnumNames(Name) noexcept {                                        \
        return {};                                                                                 \
    }

#define QOV_ENUM_DETAIL_HEAD(Name, rows)                                                           \
    enum class Name : std::int32_t { BOOST_PP_SEQ_FOR_EACH(QOV_ENUM_DETAIL_ID, _, rows) };         \
    struct QovNames_##Name {                                                                       \
        static constexpr const char* typeName = BOOST_PP_STRINGIZE(Name);                          \
        static constexpr ::qov::enums::Entry table[] = {                                           \
            BOOST_PP_SEQ_FOR_EACH_I(QOV_ENUM_DETAIL_ROW, _, rows)};

#define QOV_ENUM(Name, rows)                                                                       \
    QOV_ENUM_DETAIL_HEAD(Name, rows)                                                               \
    }                                                                                              \
    ;                                                                                              \
    constexpr QovNames_##Name qovEnumNames(Name) noexcept {                                        \
        return {};                                                                                 \
    }

#define QOV_ENUM_WITH_ALIASES(Name, rows, aliasRows)                                               \
    QOV_ENUM_DETAIL_HEAD(Name, rows)                                                               \
    static constexpr ::qov::enums::Entry aliases[] = {                                             \
        BOOST_PP_SEQ_FOR_EACH(QOV_ENUM_DETAIL_ALIAS, Name, aliasRows)};                            \
    }                                                                                              \
    ;                                                                                              \
    constexpr QovNames_##Name qovEnumNames(Name) noexcept {                                        \
        return {};                                                                                 \
    }

#define QOV_ENUM_VALUES(Name, rows)                                                                \
    enum class Name : std::int32_t { BOOST_PP_SEQ_FOR_EACH(QOV_ENUM_DETAIL_VALUED_ID, _, rows) };  \
    QOV_ENUM_DETAIL_TABLE(Name, BOOST_PP_SEQ_FOR_EACH(QOV_ENUM_DETAIL_VALUED_ROW, _, rows))

#define QOV_ENUM_NAMES(Name, rows)                                                                 \
    QOV_ENUM_DETAIL_TABLE(Name, BOOST_PP_SEQ_FOR_EACH(QOV_ENUM_DETAIL_NAMED_ROW, Name, rows))
#endif
