#pragma once

// The Sequence of Ultrasound Regions of a DICOM file, read back item by item.

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <gtest/gtest.h>

#include <vector>

namespace qov::test {

/// The values of an item of the Sequence of Ultrasound Regions, in the region record's order.
struct ReadRegion {
    Uint32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    Uint16 unitsX = 0, unitsY = 0;
    Float64 deltaX = 0, deltaY = 0;
    Uint16 format = 0, data = 0;
    Uint32 flags = 0;
};

/// Every item of the sequence; a field an item lacks fails the calling test.
inline std::vector<ReadRegion> readRegions(DcmItem& data) {
    std::vector<ReadRegion> regions;
    DcmItem* item = nullptr;
    for (long i = 0; data.findAndGetSequenceItem(DCM_SequenceOfUltrasoundRegions, item, i).good();
         ++i) {
        ReadRegion r;
        EXPECT_TRUE(item->findAndGetUint32(DCM_RegionLocationMinX0, r.x0).good());
        EXPECT_TRUE(item->findAndGetUint32(DCM_RegionLocationMinY0, r.y0).good());
        EXPECT_TRUE(item->findAndGetUint32(DCM_RegionLocationMaxX1, r.x1).good());
        EXPECT_TRUE(item->findAndGetUint32(DCM_RegionLocationMaxY1, r.y1).good());
        EXPECT_TRUE(item->findAndGetUint16(DCM_PhysicalUnitsXDirection, r.unitsX).good());
        EXPECT_TRUE(item->findAndGetUint16(DCM_PhysicalUnitsYDirection, r.unitsY).good());
        EXPECT_TRUE(item->findAndGetFloat64(DCM_PhysicalDeltaX, r.deltaX).good());
        EXPECT_TRUE(item->findAndGetFloat64(DCM_PhysicalDeltaY, r.deltaY).good());
        EXPECT_TRUE(item->findAndGetUint16(DCM_RegionSpatialFormat, r.format).good());
        EXPECT_TRUE(item->findAndGetUint16(DCM_RegionDataType, r.data).good());
        EXPECT_TRUE(item->findAndGetUint32(DCM_RegionFlags, r.flags).good());
        regions.push_back(r);
    }
    return regions;
}

} // namespace qov::test
