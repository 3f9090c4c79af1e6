{ TolvDmi.pas - TOLVDMI.dll for Delphi 3 and later and for FreePascal.

  Needs TOLVDMI.dll and TolvHwIo.dll beside the application, of its width:
  the 32-bit pair, or the 64-bit one for a 64-bit program (Delphi XE2 and
  later, FreePascal for win64).
  The gate: call DMI_IsNOLTMB first. Until it has returned True every getter
  fails (False, an empty text, 0 or nil); only DMI_IsDMI20BIOS answers
  without it. For example:

    uses TolvDmi;
    if DMI_IsNOLTMB then
      WriteLn(TolvBIOSVersion, ', ', TolvCPUVersion, ' at ', DMI_GetMBClock, ' MHz');

  The raw declarations carry the exports' own names and the header's types.
  A text getter is told no buffer size: give it room for the whole text, or
  use the Tolv... helpers below, which return an AnsiString and use a 64 KiB
  buffer (enough for any text the BIOS area can hold). Texts are single
  bytes, exactly as the BIOS stores them, in no particular code page.
  DMI_GetCPUVersion and DMI_GetCPUInfo return pointers into memory the DLL
  owns: copy what they point to, never free it.
  The unit uses no other unit (no SysUtils, no Windows), so it compiles
  with the run-time units system and objpas (Delphi mode) alone. The
  FreePascal i386-win32 cross compiler its tests use, which
  scripts/lib/fpc-win32.sh builds, holds only those, sysinitpas (the
  start-up code) and fpintres (resources). }
unit TolvDmi;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}

interface

{$IFNDEF FPC}
  {$IFDEF VER100}
type
  LongWord = Cardinal; { Delphi 3 has no LongWord }
  {$ENDIF}
  {$IFNDEF UNICODE}
type
  PLongWord = ^LongWord; { not in System before Delphi 2009 }
  {$ENDIF}
{$ENDIF}

type
  { The central processor at a glance, as DMI_GetCPUInfo returns it:
    byte-packed, 113 bytes. The first field is called Type in the C header;
    Type is a reserved word in Pascal, so here it is DMIType. The three texts
    are NUL-terminated copies cut to 29 characters (TolvFieldText reads
    them). }
  DMI_CPUInfo = packed record
    DMIType: Byte;                                 { 00h structure type (4) }
    Length: Byte;                                  { 01h structure length }
    Handle: Word;                                  { 02h structure handle }
    SocketDesignation: array[0..29] of AnsiChar;   { 04h }
    ProcessorType: Byte;                           { 22h }
    ProcessorFamily: Byte;                         { 23h }
    ProcessorManufacturer: array[0..29] of AnsiChar; { 24h }
    ProcessorIdLow: LongWord;                      { 42h }
    ProcessorIdHigh: LongWord;                     { 46h }
    ProcessorVersion: array[0..29] of AnsiChar;    { 4Ah }
    Voltage: Byte;                                 { 68h, undecoded }
    ExternalClock: Word;                           { 69h, MHz }
    MaxSpeed: Word;                                { 6Bh, MHz }
    CurrentSpeed: Word;                            { 6Dh, MHz }
    Status: Byte;                                  { 6Fh }
    ProcessorUpgrade: Byte;                        { 70h }
  end;
  PDMI_CPUInfo = ^DMI_CPUInfo;

  { The shape of the nine text getters. }
  TDMI_TextGetter = function(Buffer: PAnsiChar): LongBool; stdcall;

const
  TolvDmiLibrary = 'TOLVDMI.dll';

{ The exports, ordinals 1 to 18. A LongBool result is 1 for yes or success,
  0 for no or failure; a text getter stores an empty text when it fails. }
function DMI_IsNOLTMB: LongBool; stdcall; external TolvDmiLibrary;
function DMI_IsDMI20BIOS: LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetBIOSVender(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetBIOSVersion(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetBIOSDate(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetMBManufacturer(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetMBProduct(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetMBVersion(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetMBSerial(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
function DMI_GetCPUVendor(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
{ The processor version inside the DLL's window; nil on failure or when the
  field has no text. }
function DMI_GetCPUVersion: PAnsiChar; stdcall; external TolvDmiLibrary;
function DMI_GetCPUFamily: Byte; stdcall; external TolvDmiLibrary;
function DMI_GetCPUVoltage: Byte; stdcall; external TolvDmiLibrary;
{ Id points to two LongWords: the low and the high 32 bits of the Processor
  ID; both 0 on failure. }
function DMI_GetCPUID(Id: PLongWord): LongBool; stdcall; external TolvDmiLibrary;
{ The processor's Current Speed in MHz. }
function DMI_GetMBClock: Word; stdcall; external TolvDmiLibrary;
function DMI_GetMBSocket(Buffer: PAnsiChar): LongBool; stdcall; external TolvDmiLibrary;
{ The DLL's one record, refilled on every successful call; nil on failure.
  Copy it (TolvCPUInfo does), and do not call it on two threads at once. }
function DMI_GetCPUInfo: PDMI_CPUInfo; stdcall; external TolvDmiLibrary;
function DMI_IsNoteBook: LongBool; stdcall; external TolvDmiLibrary;

{ Helpers. Each text helper returns '' when its getter fails. }
function TolvGetText(Getter: TDMI_TextGetter; var Text: AnsiString): Boolean;
function TolvBIOSVendor: AnsiString;
function TolvBIOSVersion: AnsiString;
function TolvBIOSDate: AnsiString;
function TolvMBManufacturer: AnsiString;
function TolvMBProduct: AnsiString;
function TolvMBVersion: AnsiString;
function TolvMBSerial: AnsiString;
function TolvCPUVendor: AnsiString;
function TolvMBSocket: AnsiString;
function TolvCPUVersion: AnsiString;
function TolvCPUID(var IdLow, IdHigh: LongWord): Boolean;
function TolvCPUInfo(var Info: DMI_CPUInfo): Boolean;
{ A text field of DMI_CPUInfo, up to its NUL. }
function TolvFieldText(const Field: array of AnsiChar): AnsiString;

implementation

type
  { Compile-time size check: one of these ranges is empty, which does not
    compile, unless DMI_CPUInfo is exactly 113 bytes. }
  TDMI_CPUInfoNotSmaller = 113..SizeOf(DMI_CPUInfo);
  TDMI_CPUInfoNotLarger = SizeOf(DMI_CPUInfo)..113;

const
  TextBufferSize = 65536;

function TolvGetText(Getter: TDMI_TextGetter; var Text: AnsiString): Boolean;
var
  Buffer: AnsiString;
  Count: Integer;
begin
  SetLength(Buffer, TextBufferSize);
  Buffer[1] := #0;
  Result := Getter(PAnsiChar(Buffer));
  Count := 0;
  while (Count < TextBufferSize) and (Buffer[Count + 1] <> #0) do
    Inc(Count);
  Text := Copy(Buffer, 1, Count);
end;

function TextOf(Getter: TDMI_TextGetter): AnsiString;
begin
  Result := '';
  TolvGetText(Getter, Result);
end;

function TolvBIOSVendor: AnsiString;
begin
  Result := TextOf(DMI_GetBIOSVender);
end;

function TolvBIOSVersion: AnsiString;
begin
  Result := TextOf(DMI_GetBIOSVersion);
end;

function TolvBIOSDate: AnsiString;
begin
  Result := TextOf(DMI_GetBIOSDate);
end;

function TolvMBManufacturer: AnsiString;
begin
  Result := TextOf(DMI_GetMBManufacturer);
end;

function TolvMBProduct: AnsiString;
begin
  Result := TextOf(DMI_GetMBProduct);
end;

function TolvMBVersion: AnsiString;
begin
  Result := TextOf(DMI_GetMBVersion);
end;

function TolvMBSerial: AnsiString;
begin
  Result := TextOf(DMI_GetMBSerial);
end;

function TolvCPUVendor: AnsiString;
begin
  Result := TextOf(DMI_GetCPUVendor);
end;

function TolvMBSocket: AnsiString;
begin
  Result := TextOf(DMI_GetMBSocket);
end;

function TolvCPUVersion: AnsiString;
var
  Text: PAnsiChar;
begin
  Text := DMI_GetCPUVersion;
  if Text = nil then
    Result := ''
  else
    Result := AnsiString(Text);
end;

function TolvCPUID(var IdLow, IdHigh: LongWord): Boolean;
var
  Words: array[0..1] of LongWord;
begin
  Result := DMI_GetCPUID(@Words[0]);
  IdLow := Words[0];
  IdHigh := Words[1];
end;

function TolvCPUInfo(var Info: DMI_CPUInfo): Boolean;
var
  Shared: PDMI_CPUInfo;
begin
  Shared := DMI_GetCPUInfo;
  Result := Shared <> nil;
  if Result then
    Info := Shared^;
end;

function TolvFieldText(const Field: array of AnsiChar): AnsiString;
var
  Count: Integer;
begin
  Count := 0;
  while (Count <= High(Field)) and (Field[Count] <> #0) do
    Inc(Count);
  SetLength(Result, Count);
  if Count > 0 then
    Move(Field[0], Result[1], Count);
end;

end.
