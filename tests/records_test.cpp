// Record builders: every field of every structure type 0 to 15, at the
// lengths that matter, with short structures reading 0 beyond their Length.
#include <gtest/gtest.h>

#include "reader/reader.h"
#include "support/fixture.h"

namespace {

class RecordsTest : public ::testing::Test {
  protected:
    // Record lists outlive the table object that filled them, so they are emptied after each test.
    void TearDown() override { ResetModule(); }
};

// Formatted area of a type 0 structure, from offset 04h: vendor, version, segment (06h), date
// (08h), ROM size (09h) and eight characteristics bytes (0Ah to 11h). That makes Length 12h
// without extras; the extra bytes follow from 12h on and count up from A0h, so each can be told by
// its value.
Bytes BiosFormatted(uint8_t extra = 0) {
    Bytes f =
        Concat({{1, 2}, Word(0xE000), {3, 0x0F}, {0x80, 0x99, 0x0B, 0x7F, 0x01, 0x02, 0x03, 0x84}});
    for (uint8_t i = 0; i < extra; ++i) {
        f.push_back(static_cast<uint8_t>(0xA0 + i));
    }
    return f;
}

TEST_F(RecordsTest, BIOSInfoFieldsAndExtensionBytesByLength) {
    struct Case {
        uint8_t extra; // bytes after the eight characteristics bytes
        bool hasExtension;
    } cases[] = {{0, false}, {1, true}, {6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        // Each round attaches a new table without a reset in between. The head of the list must
        // then be the new record, which the Length check confirms: 12h, 13h and 18h in turn.
        AttachedTable t(
            Structure(0, 0x1234, BiosFormatted(c.extra), {"Vendor", "V1.2", "12/31/1999"}));
        const DMI_BIOSInfo *b = FirstRecord<DMI_BIOSInfo>();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(+b->Type, 0);
        EXPECT_EQ(+b->Length, 0x12 + c.extra);
        EXPECT_EQ(+b->Handle, 0x1234);
        EXPECT_STREQ(b->Vendor, "Vendor");
        EXPECT_STREQ(b->BIOSVersion, "V1.2");
        EXPECT_EQ(+b->StartSegment, 0xE000);
        EXPECT_STREQ(b->ReleaseDate, "12/31/1999");
        EXPECT_EQ(+b->ROMSize, 0x0F);
        uint64_t characteristics = 0;
        // Characteristics is kept as bytes in table order, lowest first. Going from byte 7 down to
        // byte 0 puts byte 0, 80h, at the bottom of the number, and that is where bit 7 comes
        // from.
        for (int i = 7; i >= 0; --i) {
            characteristics = characteristics << 8 | b->Characteristics[i];
        }
        EXPECT_EQ(characteristics, 0x840302017F0B9980ull);
        EXPECT_TRUE((characteristics >> 7) & 1); // bit 7: PCI is supported
        if (c.hasExtension) {
            ASSERT_NE(+b->ExtensionBytes, nullptr);
            // The pointer leads into the window itself, at table offset 1000h plus structure
            // offset 12h. The extension bytes are therefore not copied and can be read only as
            // long as the window exists.
            EXPECT_EQ(+b->ExtensionBytes, t.window.data() + 0x1000 + 0x12);
            EXPECT_EQ(b->ExtensionBytes[c.extra - 1], 0xA0 + c.extra - 1);
        } else {
            // With Length 12h nothing follows the characteristics, and null tells this apart from
            // extension bytes that are present but zero.
            EXPECT_EQ(+b->ExtensionBytes, nullptr);
        }
    }
}

TEST_F(RecordsTest, TextRecordsOfTypes1And2) {
    // Sixteen UUID bytes and a wake-up byte make the longer form of type 1. The first structure
    // ends before them, the second contains them, and both must give the same four texts.
    Bytes uuidAndWake = Concat({Bytes(16, 0xEE), {6}});
    AttachedTable t(
        Concat({Structure(1, 1, {1, 2, 3, 4}, {"M", "P", "V", "S"}),
                Structure(1, 2, Concat({{1, 2, 3, 4}, uuidAndWake}), {"M", "P", "V", "S"}),
                Structure(2, 3, {4, 3, 2, 1, 5}, {"s", "v", "p", "m", "asset"})}));
    for (const DMI_SystemInfo *s = FirstRecord<DMI_SystemInfo>(); s; s = s->Next) {
        EXPECT_STREQ(s->Manufacturer, "M");
        EXPECT_STREQ(s->ProductName, "P");
        EXPECT_STREQ(s->Version, "V");
        EXPECT_STREQ(s->SerialNumber, "S");
    }
    // The loop above would pass on an empty list, so this line also proves that a second record
    // exists. Its Length is 4 + 4 + 16 + 1 = 25, or 19h.
    EXPECT_EQ(+FirstRecord<DMI_SystemInfo>()->Next->Length, 0x19);
    const DMI_BaseBoardInfo *b = FirstRecord<DMI_BaseBoardInfo>();
    // The board numbers its texts in reverse, 4, 3, 2, 1, while the set is stored as s, v, p, m.
    // Handing out texts in stored order would give "s" here. The fifth number, 5, lies past the
    // four texts checked.
    EXPECT_STREQ(b->Manufacturer, "m");
    EXPECT_STREQ(b->Product, "p");
    EXPECT_STREQ(b->Version, "v");
    EXPECT_STREQ(b->SerialNumber, "s");
}

TEST_F(RecordsTest, ChassisKeepsTheLockBit) {
    AttachedTable t(
        Structure(3, 7, {1, 0x8A, 2, 3, 4, 3, 3, 3, 2}, {"Maker", "Ver", "Ser", "Tag"}));
    const DMI_ChassisInfo *c = FirstRecord<DMI_ChassisInfo>();
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->Manufacturer, "Maker");
    // 8Ah is the lock bit 80h together with type 0Ah. The record keeps the byte whole, so code
    // that wants the bare type has to mask bit 7 itself.
    EXPECT_EQ(+c->ChassisType, 0x8A);
    EXPECT_STREQ(c->Version, "Ver");
    EXPECT_STREQ(c->SerialNumber, "Ser");
    EXPECT_STREQ(c->AssetTag, "Tag");
}

// Formatted area of a type 4 structure with 28 bytes, so Length is 20h. The ID bytes differ from
// one another to expose a wrong byte order, and the three words at the end lie behind
// ProcessorUpgrade, the last field checked.
Bytes ProcessorFormatted(uint8_t type) {
    return Concat({{1, type, 0x0B, 2},
                   {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4},
                   {3, 0x8C},
                   Word(66),
                   Word(500),
                   Word(450),
                   {0x41, 0x04},
                   Word(1),
                   Word(2),
                   Word(3)});
}

TEST_F(RecordsTest, ProcessorsInTableOrderWithEveryField) {
    AttachedTable t(
        Concat({Structure(4, 1, ProcessorFormatted(4), {"Socket 7", "Intel", "Pentium"}),
                Structure(4, 2, ProcessorFormatted(3), {"Slot 1", "AMD", "K6"})}));
    const DMI_ProcessorInfo *p = FirstRecord<DMI_ProcessorInfo>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(+p->ProcessorType, 4); // the head is the first in the table
    EXPECT_STREQ(p->SocketDesignation, "Socket 7");
    EXPECT_EQ(+p->ProcessorFamily, 0x0B);
    EXPECT_STREQ(p->ProcessorManufacturer, "Intel");
    // The ID bytes A1h to A4h stand in the table lowest first, so A4h ends up at the top of the
    // value.
    EXPECT_EQ(+p->ProcessorIdLow, 0xA4A3A2A1u);
    EXPECT_EQ(+p->ProcessorIdHigh, 0xB4B3B2B1u);
    EXPECT_STREQ(p->ProcessorVersion, "Pentium");
    EXPECT_EQ(+p->Voltage, 0x8C);
    EXPECT_EQ(+p->ExternalClock, 66);
    EXPECT_EQ(+p->MaxSpeed, 500);
    EXPECT_EQ(+p->CurrentSpeed, 450);
    EXPECT_EQ(+p->Status, 0x41);
    EXPECT_EQ(+p->ProcessorUpgrade, 0x04);
    ASSERT_NE(+p->Next, nullptr);
    EXPECT_EQ(+p->Next->ProcessorType, 3);
    EXPECT_STREQ(p->Next->ProcessorVersion, "K6");
    // The last record has to end the list with null, since loops over Next have no other stop.
    EXPECT_EQ(+p->Next->Next, nullptr);
}

// Fields that lie wholly or partly beyond Length read as 0 (no text), even
// where the string set's bytes follow.
TEST_F(RecordsTest, ShortStructuresReadZeroBeyondTheirLength) {
    // The byte lists fill each stated Length exactly: 4 header bytes plus 5 make 09h, plus 17 make
    // 15h, plus 2 make 06h, plus 12 make 10h. The string set thus starts right at Length, where
    // the next field would otherwise be.
    AttachedTable t(Concat({
        StructureWithLength(0, 0x09, 1, {1, 2, 0x00, 0xE0, 3}, {"vendor", "ver", "date"}),
        StructureWithLength(4, 0x15, 2, Bytes(17, 1), {"s"}),
        StructureWithLength(10, 0x06, 3, {0x83, 1}, {"video"}),
        StructureWithLength(13, 0x10, 4, Concat({{2}, Bytes(11, 0)}), {"en", "fr"}),
    }));
    const DMI_BIOSInfo *b = FirstRecord<DMI_BIOSInfo>();
    EXPECT_STREQ(b->Vendor, "vendor");
    EXPECT_STREQ(b->BIOSVersion, "ver");
    EXPECT_EQ(+b->StartSegment, 0xE000);
    EXPECT_STREQ(b->ReleaseDate, "date"); // 08h lies inside Length 9
    EXPECT_EQ(+b->ROMSize, 0);            // 09h does not
    EXPECT_EQ(b->Characteristics[0], 0);
    EXPECT_EQ(+b->ExtensionBytes, nullptr);
    const DMI_ProcessorInfo *p = FirstRecord<DMI_ProcessorInfo>();
    EXPECT_EQ(+p->Voltage, 1);            // 11h inside
    EXPECT_EQ(+p->ExternalClock, 0x0101); // 12h-13h inside
    EXPECT_EQ(+p->CurrentSpeed, 0);       // 16h-17h beyond Length 15h
    EXPECT_EQ(+p->Status, 0);
    const DMI_OnBoardDevInfo *d = FirstRecord<DMI_OnBoardDevInfo>();
    // Length 06h holds just the first pair, type and string number. Reading on would take the "v"
    // of "video", 76h, for the type of the second device.
    EXPECT_EQ(+d->Device1Type, 0x83);
    EXPECT_STREQ(d->Device1Description, "video");
    EXPECT_EQ(+d->Device2Type, 0); // the string set's first bytes are not fields
    EXPECT_EQ(+d->Device2Description, nullptr);
    const DMI_BIOSLanguageInfo *l = FirstRecord<DMI_BIOSLanguageInfo>();
    // The language count at 04h is inside Length 10h, but the number of the current language is at
    // 15h. Reading it there would pick up a byte behind the structure.
    EXPECT_EQ(+l->InstallableLanguages, 2);
    EXPECT_EQ(+l->CurrentLanguage, nullptr);
}

TEST_F(RecordsTest, ProcessorFieldPartlyBeyondLengthReadsZero) {
    // Length 15h ends inside MaxSpeed (14h-15h): one byte in, one out.
    AttachedTable t(StructureWithLength(4, 0x15, 1, Bytes(17, 0x22), {"s"}));
    const DMI_ProcessorInfo *p = FirstRecord<DMI_ProcessorInfo>();
    EXPECT_EQ(+p->ExternalClock, 0x2222);
    // Only the low byte, 22h, belongs to the structure. Keeping that half would give 0022h, and
    // taking the high byte from the string "s" would give 7322h; a field is read whole or not at
    // all.
    EXPECT_EQ(+p->MaxSpeed, 0);
}

// Every field wider than a byte of types 0 to 9, at each Length that cuts
// it, at the Length that ends just before it and at the Length that holds it
// whole. Structure offset k holds 40h + k and the string set after Length is
// made of non-zero bytes, so a field read half from the string set, or from
// the wrong offset, shows. (Types 1, 2, 3 and 8 have no such field; the
// handles of type 5 are counted from Length, so none is ever cut.)
TEST_F(RecordsTest, EveryMultiByteFieldCutByLengthReadsZero) {
    using Read = uint64_t (*)();
    struct Field {
        uint8_t type;
        const char *name;
        // Counted from the start of the structure, header included, so the first formatted byte
        // has offset 4.
        unsigned offset;
        unsigned width;
        Read read;
    };
    const Field fields[] = {
        {0, "StartSegment", 0x06, 2,
         [] { return uint64_t{FirstRecord<DMI_BIOSInfo>()->StartSegment}; }},
        {0, "Characteristics", 0x0A, 8,
         [] {
             // This field is a byte array, so it is folded into one number, lowest byte first, to
             // be compared like the other fields.
             uint64_t value = 0;
             for (int i = 7; i >= 0; --i) {
                 value = value << 8 | FirstRecord<DMI_BIOSInfo>()->Characteristics[i];
             }
             return value;
         }},
        {4, "ProcessorIdLow", 0x08, 4,
         [] { return uint64_t{FirstRecord<DMI_ProcessorInfo>()->ProcessorIdLow}; }},
        {4, "ProcessorIdHigh", 0x0C, 4,
         [] { return uint64_t{FirstRecord<DMI_ProcessorInfo>()->ProcessorIdHigh}; }},
        {4, "ExternalClock", 0x12, 2,
         [] { return uint64_t{FirstRecord<DMI_ProcessorInfo>()->ExternalClock}; }},
        {4, "MaxSpeed", 0x14, 2,
         [] { return uint64_t{FirstRecord<DMI_ProcessorInfo>()->MaxSpeed}; }},
        {4, "CurrentSpeed", 0x16, 2,
         [] { return uint64_t{FirstRecord<DMI_ProcessorInfo>()->CurrentSpeed}; }},
        {5, "SupportedSpeeds", 0x09, 2,
         [] { return uint64_t{FirstRecord<DMI_MemCtrlInfo>()->SupportedSpeeds}; }},
        {5, "SupportedMemoryTypes", 0x0B, 2,
         [] { return uint64_t{FirstRecord<DMI_MemCtrlInfo>()->SupportedMemoryTypes}; }},
        {6, "CurrentMemoryType", 0x07, 2,
         [] { return uint64_t{FirstRecord<DMI_MemModuleInfo>()->CurrentMemoryType}; }},
        {7, "CacheConfiguration", 0x05, 2,
         [] { return uint64_t{FirstRecord<DMI_CacheInfo>()->CacheConfiguration}; }},
        {7, "MaxCacheSize", 0x07, 2,
         [] { return uint64_t{FirstRecord<DMI_CacheInfo>()->MaxCacheSize}; }},
        {7, "InstalledSize", 0x09, 2,
         [] { return uint64_t{FirstRecord<DMI_CacheInfo>()->InstalledSize}; }},
        {7, "SupportedSRAMType", 0x0B, 2,
         [] { return uint64_t{FirstRecord<DMI_CacheInfo>()->SupportedSRAMType}; }},
        {7, "CurrentSRAMType", 0x0D, 2,
         [] { return uint64_t{FirstRecord<DMI_CacheInfo>()->CurrentSRAMType}; }},
        {9, "SlotID", 0x09, 2, [] { return uint64_t{FirstRecord<DMI_SlotInfo>()->SlotID}; }},
    };
    for (const Field &f : fields) {
        uint64_t whole = 0;
        // Builds the value of a complete field from its top byte down. StartSegment at 06h holds
        // 46h and 47h, which gives 4746h. The decrement inside the condition lets the unsigned
        // index reach 0 without wrapping.
        for (unsigned i = f.width; i-- > 0;) {
            whole = whole << 8 | (0x40 + f.offset + i);
        }
        // For StartSegment this runs through Lengths 6, 7 and 8: field absent, cut in half,
        // complete. Only the last may give 4746h.
        for (unsigned length = f.offset; length <= f.offset + f.width; ++length) {
            SCOPED_TRACE(std::string(f.name) + " at Length " + std::to_string(length));
            Bytes formatted;
            // Starts at 4 because the first four bytes are the header, which the helper writes.
            // The area ends at Length, so the string set follows without a gap.
            for (unsigned k = 4; k < length; ++k) {
                formatted.push_back(static_cast<uint8_t>(0x40 + k));
            }
            // The text is eight bytes long, as wide as the widest field in the table. Even
            // Characteristics read entirely from behind Length would hit non-zero bytes instead of
            // a terminating NUL.
            AttachedTable t(StructureWithLength(f.type, static_cast<uint8_t>(length), 1, formatted,
                                                {"\x7E\x7E\x7E\x7E\x7E\x7E\x7E\x7E"}));
            // A short structure still gets its record. The readers go through the head of the list
            // without a check of their own, so it has to be there first.
            ASSERT_NE(DMI_TypeLists[f.type], nullptr);
            EXPECT_EQ(f.read(), length == f.offset + f.width ? whole : 0);
            // Empties the lists for the next Length; a record left over from this round could
            // otherwise satisfy the check above.
            ResetModule();
        }
    }
}

TEST_F(RecordsTest, MemoryControllerHandlesComeFromLength) {
    // Handles are counted from Length, not from the number the structure claims. With 11 formatted
    // bytes the fixed part ends at 15, so three handles and the trailing byte give Length 22, and
    // the 7 bytes left over hold 3 whole handles. In the last case 9 are claimed, but Length 19
    // leaves room for 2.
    struct Case {
        uint8_t handles;         // handles written
        bool trailingByte;       // Enabled Error Correcting Capabilities
        uint8_t associatedSlots; // what the structure claims
    } cases[] = {{0, false, 0}, {0, true, 0}, {3, false, 3}, {3, true, 3}, {2, false, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.handles) << " " << c.trailingByte);
        // Fixed part from 04h to 0Eh. The two words have different bytes in each half, so a swap
        // of bytes or of fields would be noticed.
        Bytes f = Concat({{1, 2, 3, 4, 5}, Word(0x0102), Word(0x0304), {6, c.associatedSlots}});
        for (uint8_t i = 0; i < c.handles; ++i) {
            f = Concat({f, Word(static_cast<uint16_t>(0x100 + i))});
        }
        if (c.trailingByte) {
            // This byte comes after the handles and makes the rest odd. It must not be joined with
            // a byte of the string set to form one more handle.
            f.push_back(0x7E);
        }
        AttachedTable t(Concat({Structure(2, 1, {1, 0, 0, 0}, {"slots stay"}), Structure(5, 2, f),
                                Structure(2, 3, {0, 0, 0, 0})}));
        const DMI_MemCtrlInfo *m = FirstRecord<DMI_MemCtrlInfo>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(+m->ErrorDetectingMethod, 1);
        EXPECT_EQ(+m->ErrorCorrectingCapability, 2);
        EXPECT_EQ(+m->SupportedInterleave, 3);
        EXPECT_EQ(+m->CurrentInterleave, 4);
        EXPECT_EQ(+m->MaxModuleSize, 5);
        EXPECT_EQ(+m->SupportedSpeeds, 0x0102);
        EXPECT_EQ(+m->SupportedMemoryTypes, 0x0304);
        EXPECT_EQ(+m->ModuleVoltage, 6);
        // The claimed number is kept as it stands, so it can exceed the handles present. Loops
        // over SlotHandles need MemCtrlHandleCount as their bound.
        EXPECT_EQ(+m->AssociatedSlots, c.associatedSlots);
        ASSERT_EQ(MemCtrlHandleCount(m->Length), c.handles);
        // The pointer is set even when there are no handles, so only the count tells whether there
        // is something to read.
        ASSERT_NE(+m->SlotHandles, nullptr);
        for (uint8_t i = 0; i < c.handles; ++i) {
            EXPECT_EQ(m->SlotHandles[i], 0x100 + i);
        }
        // The walk went on to the structure after it.
        ASSERT_NE(+FirstRecord<DMI_BaseBoardInfo>()->Next, nullptr);
    }
}

TEST_F(RecordsTest, MemoryControllerLeavesTheSlotsAlone) {
    AttachedTable t(
        Concat({Structure(2, 1, {1, 0, 0, 0}, {"kept"}), Structure(5, 2, Bytes(11, 0))}));
    // The walk ends with the type 5 structure, yet the slots still show the board's set: one text,
    // in slot 1, as slots are indexed by string number. A type 5 structure therefore does not fill
    // or clear them.
    EXPECT_EQ(DMI_StringCount, 1u);
    EXPECT_STREQ(DMI_StringSlots[1], "kept");
}

TEST_F(RecordsTest, MemoryControllerBelowFifteenGetsNoHandles) {
    // The fixed part needs 15 bytes. Below that, Length minus 15 would be negative, and an
    // unsigned result would turn into a huge count; at 16 the single byte left over is only half a
    // handle.
    for (uint8_t length : {13, 14, 15, 16}) {
        SCOPED_TRACE(int(length));
        AttachedTable t(StructureWithLength(5, length, 1, Bytes(length - 4, 0x11)));
        const DMI_MemCtrlInfo *m = FirstRecord<DMI_MemCtrlInfo>();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(MemCtrlHandleCount(length), 0u);
        // AssociatedSlots is the byte at offset 14, so it takes a Length of at least 15 to contain
        // it.
        EXPECT_EQ(+m->AssociatedSlots, length > 14 ? 0x11 : 0);
    }
}

TEST_F(RecordsTest, StrayTextsAfterTypes5And15AreSteppedOver) {
    // Neither type has a text field in its record, but the walk must still pass the set behind
    // each structure. If it went on right at Length, the "s" of "stray", 73h, would be read as the
    // next type.
    AttachedTable t(Concat({StructureWithLength(5, 15, 1, Bytes(11, 0), {"stray"}),
                            StructureWithLength(15, 4, 2, {}, {"stray too"}),
                            Structure(2, 3, {1, 0, 0, 0}, {"board"})}));
    EXPECT_NE(FirstRecord<DMI_MemCtrlInfo>(), nullptr);
    EXPECT_NE(FirstRecord<DMI_EventLogInfo>(), nullptr);
    ASSERT_NE(FirstRecord<DMI_BaseBoardInfo>(), nullptr);
    EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "board");
}

TEST_F(RecordsTest, MemoryModuleCacheAndPort) {
    // The words differ from one another, so two fields read from each other's offsets would show.
    // The last four bytes of the cache structure come after CurrentSRAMType and must not disturb
    // the fields before them.
    AttachedTable t(Concat({
        Structure(6, 1, Concat({{1, 0x12, 60}, Word(0x0102), {0x0A, 0x8A, 0x01}}), {"BANK0"}),
        Structure(7, 2,
                  Concat({{1},
                          Word(0x0180),
                          Word(0x0200),
                          Word(0x0100),
                          Word(0x0008),
                          Word(0x0004),
                          {1, 2, 3, 4}}),
                  {"L2"}),
        Structure(8, 3, {1, 0x0F, 2, 0x0E, 0x0D}, {"J1", "COM1"}),
    }));
    const DMI_MemModuleInfo *m = FirstRecord<DMI_MemModuleInfo>();
    EXPECT_STREQ(m->SocketDesignation, "BANK0");
    EXPECT_EQ(+m->BankConnections, 0x12);
    EXPECT_EQ(+m->CurrentSpeed, 60);
    EXPECT_EQ(+m->CurrentMemoryType, 0x0102);
    EXPECT_EQ(+m->InstalledSize, 0x0A);
    // Bit 7 is set here but not in InstalledSize, which shows that both size bytes are stored
    // unmasked.
    EXPECT_EQ(+m->EnabledSize, 0x8A);
    EXPECT_EQ(+m->ErrorStatus, 0x01);
    const DMI_CacheInfo *c = FirstRecord<DMI_CacheInfo>();
    EXPECT_STREQ(c->SocketDesignation, "L2");
    EXPECT_EQ(+c->CacheConfiguration, 0x0180);
    EXPECT_EQ(+c->MaxCacheSize, 0x0200);
    EXPECT_EQ(+c->InstalledSize, 0x0100);
    EXPECT_EQ(+c->SupportedSRAMType, 0x0008);
    EXPECT_EQ(+c->CurrentSRAMType, 0x0004);
    const DMI_PortInfo *p = FirstRecord<DMI_PortInfo>();
    EXPECT_STREQ(p->InternalReference, "J1");
    EXPECT_EQ(+p->InternalConnectorType, 0x0F);
    EXPECT_STREQ(p->ExternalReference, "COM1");
    EXPECT_EQ(+p->ExternalConnectorType, 0x0E);
    EXPECT_EQ(+p->PortType, 0x0D);
}

TEST_F(RecordsTest, SlotsAndOnBoardDevices) {
    // Type 10 is a row of pairs, device type and string number. Three pairs are given and the
    // first two checked, so the string numbers have to be taken from their own pair and not from
    // the position of the text.
    AttachedTable t(Concat({
        Structure(9, 1, Concat({{1, 0x06, 0x05, 0x04, 0x03}, Word(0x0201), {0x0C, 0x01}}),
                  {"PCI1"}),
        Structure(10, 2, {0x83, 1, 0x05, 2, 0x87, 3}, {"Video", "Sound", "Third"}),
    }));
    const DMI_SlotInfo *s = FirstRecord<DMI_SlotInfo>();
    EXPECT_STREQ(s->SlotDesignation, "PCI1");
    EXPECT_EQ(+s->SlotType, 0x06);
    EXPECT_EQ(+s->SlotDataBusWidth, 0x05);
    EXPECT_EQ(+s->CurrentUsage, 0x04);
    EXPECT_EQ(+s->SlotLength, 0x03);
    EXPECT_EQ(+s->SlotID, 0x0201);
    EXPECT_EQ(+s->SlotCharacteristics1, 0x0C);
    const DMI_OnBoardDevInfo *d = FirstRecord<DMI_OnBoardDevInfo>();
    EXPECT_EQ(+d->Device1Type, 0x83);
    EXPECT_STREQ(d->Device1Description, "Video");
    EXPECT_EQ(+d->Device2Type, 0x05);
    EXPECT_STREQ(d->Device2Description, "Sound");
}

TEST_F(RecordsTest, StringListsTakeTheirCountWithNullsPastTheSet) {
    // Count is the number the structure states, not the number of texts found. The third structure
    // states 4 and has one text, so its list has four entries, of which only the first is a text.
    AttachedTable t(Concat({
        Structure(11, 1, {3}, {"one", "two", "three"}),
        Structure(11, 2, {0}),
        Structure(12, 3, {4}, {"jumper"}),
        Structure(12, 4, {255}),
    }));
    const DMI_OEMStrings *oem = FirstRecord<DMI_OEMStrings>();
    ASSERT_EQ(+oem->Count, 3);
    EXPECT_STREQ(oem->Strings[0], "one");
    EXPECT_STREQ(oem->Strings[1], "two");
    EXPECT_STREQ(oem->Strings[2], "three");
    ASSERT_NE(+oem->Next, nullptr);
    EXPECT_EQ(+oem->Next->Count, 0);
    // An empty list still has a non-null array pointer, so readers go by Count and then test each
    // entry for null.
    EXPECT_NE(+oem->Next->Strings, nullptr);
    const DMI_SysConfigOptions *opt = FirstRecord<DMI_SysConfigOptions>();
    ASSERT_EQ(+opt->Count, 4);
    EXPECT_STREQ(opt->Strings[0], "jumper");
    EXPECT_EQ(opt->Strings[1], nullptr); // not "two" of the OEM structure
    EXPECT_EQ(opt->Strings[3], nullptr);
    ASSERT_EQ(+opt->Next->Count, 255);
    // With no text in the set all 255 entries must be present and null; this is the largest count
    // a byte can state.
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(opt->Next->Strings[i], nullptr);
    }
}

TEST_F(RecordsTest, LanguagesAndCurrentLanguage) {
    // The layout is the count at 04h, a zero byte, 15 more zero bytes and the number of the
    // current language at 15h, which gives Length 16h.
    Bytes f = Concat({{3, 0}, Bytes(15, 0), {2}});
    AttachedTable t(Structure(13, 1, f, {"en|US|iso8859-1", "fr|CA|iso8859-1", "de|DE|iso8859-1"}));
    const DMI_BIOSLanguageInfo *l = FirstRecord<DMI_BIOSLanguageInfo>();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(+l->Length, 0x16);
    ASSERT_EQ(+l->InstallableLanguages, 3);
    EXPECT_STREQ(l->Languages[0], "en|US|iso8859-1");
    EXPECT_STREQ(l->Languages[2], "de|DE|iso8859-1");
    // This compares addresses, not characters: CurrentLanguage has to be the same pointer as the
    // list entry. Text number 2 has index 1, since numbers count from 1 and the array from 0.
    EXPECT_EQ(+l->CurrentLanguage, l->Languages[1]);
}

TEST_F(RecordsTest, GroupAndEventLogAreHeaderOnly) {
    // These records keep Type, Length and Handle but not the contents. Length still reports the
    // full structure, 4 + 4 = 8 and 4 + 16 = 20, and the board at the end shows that both bodies
    // and the group's text were passed.
    AttachedTable t(
        Concat({Structure(14, 0x21, Concat({{1, 4}, Word(0x30)}), {"Cpu Module"}),
                Structure(15, 0x22, Bytes(16, 0x55)), Structure(2, 3, {1, 0, 0, 0}, {"after"})}));
    const DMI_GroupAssocInfo *g = FirstRecord<DMI_GroupAssocInfo>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(+g->Handle, 0x21);
    EXPECT_EQ(+g->Length, 8);
    const DMI_EventLogInfo *e = FirstRecord<DMI_EventLogInfo>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(+e->Handle, 0x22);
    EXPECT_EQ(+e->Length, 20);
    EXPECT_STREQ(FirstRecord<DMI_BaseBoardInfo>()->Manufacturer, "after");
}

} // namespace
