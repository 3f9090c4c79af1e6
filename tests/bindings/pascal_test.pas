{ Calls every export of TOLVDMI.dll through the TolvDmi unit and writes what
  they answered as JSON, for tests/bindings/check_answers.py to check:

    pascal_test.exe OUTPUT.json
        the getters once before DMI_IsNOLTMB (the gate closed), then
        DMI_IsNOLTMB and every getter again, then the unit's helpers. The
        stack pointer is read before and after every call: a declaration
        with the wrong calling convention or argument size moves it.
  tests/support/physical_memory_host.c runs it with a chosen BIOS area
  behind a stand-in for \Device\PhysicalMemory. }
program PascalTest;

{$MODE DELPHI}
{$ASMMODE INTEL}

uses
  TolvDmi;

type
  TAnswers = record
    Texts: array[0..8] of AnsiString;
    TextResults: array[0..8] of LongBool;
    DMI20, NoteBook: LongBool;
    CPUVersion: PAnsiChar;
    Family, Voltage: Byte;
    IdResult: LongBool;
    Id: array[0..1] of LongWord;
    Clock: Word;
    HasInfo: Boolean;
    Info: DMI_CPUInfo;
  end;

const
  TextNames: array[0..8] of AnsiString = ('DMI_GetBIOSVender', 'DMI_GetBIOSVersion',
    'DMI_GetBIOSDate', 'DMI_GetMBManufacturer', 'DMI_GetMBProduct', 'DMI_GetMBVersion',
    'DMI_GetMBSerial', 'DMI_GetCPUVendor', 'DMI_GetMBSocket');

var
  StackBefore, StackAfter: LongWord;
  StackMoves: AnsiString = '';
  { The text getters' buffers, 64 KiB each as the DLL's header asks. }
  Buffers: array[0..8] of array[0..65535] of AnsiChar;
  Output_: Text;

{ --- The stack pointer around each call --- }

procedure NoteStack(const Name: AnsiString);
var
  Moved: AnsiString;
begin
  Str(LongInt(StackAfter - StackBefore), Moved);
  if StackMoves <> '' then
    StackMoves := StackMoves + ', ';
  StackMoves := StackMoves + '"' + Name + '": ' + Moved;
end;

{ Each getter is called directly, by its declaration in the unit, between
  two reads of ESP. }
procedure CallGetters(var A: TAnswers);
var
  Shared: PDMI_CPUInfo;
  I: Integer;
begin
  for I := 0 to 8 do
    FillChar(Buffers[I], 16, $AA);
  asm mov StackBefore, esp end;
  A.DMI20 := DMI_IsDMI20BIOS;
  asm mov StackAfter, esp end;
  NoteStack('DMI_IsDMI20BIOS');
  asm mov StackBefore, esp end;
  A.TextResults[0] := DMI_GetBIOSVender(@Buffers[0]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[0]);
  asm mov StackBefore, esp end;
  A.TextResults[1] := DMI_GetBIOSVersion(@Buffers[1]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[1]);
  asm mov StackBefore, esp end;
  A.TextResults[2] := DMI_GetBIOSDate(@Buffers[2]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[2]);
  asm mov StackBefore, esp end;
  A.TextResults[3] := DMI_GetMBManufacturer(@Buffers[3]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[3]);
  asm mov StackBefore, esp end;
  A.TextResults[4] := DMI_GetMBProduct(@Buffers[4]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[4]);
  asm mov StackBefore, esp end;
  A.TextResults[5] := DMI_GetMBVersion(@Buffers[5]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[5]);
  asm mov StackBefore, esp end;
  A.TextResults[6] := DMI_GetMBSerial(@Buffers[6]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[6]);
  asm mov StackBefore, esp end;
  A.TextResults[7] := DMI_GetCPUVendor(@Buffers[7]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[7]);
  asm mov StackBefore, esp end;
  A.TextResults[8] := DMI_GetMBSocket(@Buffers[8]);
  asm mov StackAfter, esp end;
  NoteStack(TextNames[8]);
  asm mov StackBefore, esp end;
  A.CPUVersion := DMI_GetCPUVersion;
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetCPUVersion');
  asm mov StackBefore, esp end;
  A.Family := DMI_GetCPUFamily;
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetCPUFamily');
  asm mov StackBefore, esp end;
  A.Voltage := DMI_GetCPUVoltage;
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetCPUVoltage');
  A.Id[0] := $AAAAAAAA;
  A.Id[1] := $AAAAAAAA;
  asm mov StackBefore, esp end;
  A.IdResult := DMI_GetCPUID(@A.Id[0]);
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetCPUID');
  asm mov StackBefore, esp end;
  A.Clock := DMI_GetMBClock;
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetMBClock');
  asm mov StackBefore, esp end;
  Shared := DMI_GetCPUInfo;
  asm mov StackAfter, esp end;
  NoteStack('DMI_GetCPUInfo');
  asm mov StackBefore, esp end;
  A.NoteBook := DMI_IsNoteBook;
  asm mov StackAfter, esp end;
  NoteStack('DMI_IsNoteBook');
  A.HasInfo := Shared <> nil;
  if A.HasInfo then
    A.Info := Shared^;
  for I := 0 to 8 do
    A.Texts[I] := TolvFieldText(Buffers[I]);
end;

{ --- JSON --- }

function Number(Value: LongWord): AnsiString;
begin
  Str(Value, Result);
end;

{ A LongBool as the DLL returned it, 1 or 0. }
function Flag(Value: LongBool): AnsiString;
begin
  Result := Number(LongWord(Value));
end;

function Truth(Value: Boolean): AnsiString;
begin
  if Value then
    Result := 'true'
  else
    Result := 'false';
end;

{ A text as a JSON string, each byte the code point of the same value. }
function Quoted(const Value: AnsiString): AnsiString;
const
  Hex: array[0..15] of AnsiChar = '0123456789abcdef';
var
  I: Integer;
  C: Byte;
begin
  Result := '"';
  for I := 1 to Length(Value) do
  begin
    C := Ord(Value[I]);
    if (C >= 32) and (C < 127) and (Value[I] <> '"') and (Value[I] <> '\') then
      Result := Result + Value[I]
    else
      Result := Result + '\u00' + Hex[C shr 4] + Hex[C and 15];
  end;
  Result := Result + '"';
end;

function InfoJson(const Info: DMI_CPUInfo): AnsiString;
begin
  Result := '{"Type": ' + Number(Info.DMIType) +
    ', "Length": ' + Number(Info.Length) +
    ', "Handle": ' + Number(Info.Handle) +
    ', "SocketDesignation": ' + Quoted(TolvFieldText(Info.SocketDesignation)) +
    ', "ProcessorType": ' + Number(Info.ProcessorType) +
    ', "ProcessorFamily": ' + Number(Info.ProcessorFamily) +
    ', "ProcessorManufacturer": ' + Quoted(TolvFieldText(Info.ProcessorManufacturer)) +
    ', "ProcessorIdLow": ' + Number(Info.ProcessorIdLow) +
    ', "ProcessorIdHigh": ' + Number(Info.ProcessorIdHigh) +
    ', "ProcessorVersion": ' + Quoted(TolvFieldText(Info.ProcessorVersion)) +
    ', "Voltage": ' + Number(Info.Voltage) +
    ', "ExternalClock": ' + Number(Info.ExternalClock) +
    ', "MaxSpeed": ' + Number(Info.MaxSpeed) +
    ', "CurrentSpeed": ' + Number(Info.CurrentSpeed) +
    ', "Status": ' + Number(Info.Status) +
    ', "ProcessorUpgrade": ' + Number(Info.ProcessorUpgrade) + '}';
end;

{ The answers keyed by export, as "tolvdmi query --json" gives them. }
function AnswersJson(const A: TAnswers; const Gate: AnsiString): AnsiString;
var
  I: Integer;
begin
  Result := '{' + Gate + '"DMI_IsDMI20BIOS": ' + Flag(A.DMI20);
  for I := 0 to 8 do
    Result := Result + ', "' + TextNames[I] + '": ' + Quoted(A.Texts[I]);
  if A.CPUVersion = nil then
    Result := Result + ', "DMI_GetCPUVersion": null'
  else
    Result := Result + ', "DMI_GetCPUVersion": ' + Quoted(AnsiString(A.CPUVersion));
  Result := Result + ', "DMI_GetCPUFamily": ' + Number(A.Family) +
    ', "DMI_GetCPUVoltage": ' + Number(A.Voltage) +
    ', "DMI_GetCPUID": [' + Number(A.Id[0]) + ', ' + Number(A.Id[1]) + ']' +
    ', "DMI_GetMBClock": ' + Number(A.Clock);
  if A.HasInfo then
    Result := Result + ', "DMI_GetCPUInfo": ' + InfoJson(A.Info)
  else
    Result := Result + ', "DMI_GetCPUInfo": null';
  Result := Result + ', "DMI_IsNoteBook": ' + Flag(A.NoteBook) + '}';
end;

{ What the getters returned beside their texts. }
function ResultsJson(const A: TAnswers): AnsiString;
var
  I: Integer;
begin
  Result := '{';
  for I := 0 to 8 do
    Result := Result + '"' + TextNames[I] + '": ' + Flag(A.TextResults[I]) + ', ';
  Result := Result + '"DMI_GetCPUID": ' + Flag(A.IdResult) + '}';
end;

{ The unit's helpers, keyed by the export each wraps. }
function HelpersJson: AnsiString;
var
  IdLow, IdHigh: LongWord;
  IdOk, InfoOk: Boolean;
  Info: DMI_CPUInfo;
  Text: AnsiString;
  TextOk: Boolean;
begin
  Text := '';
  TextOk := TolvGetText(DMI_GetBIOSVender, Text);
  IdOk := TolvCPUID(IdLow, IdHigh);
  FillChar(Info, SizeOf(Info), 0);
  InfoOk := TolvCPUInfo(Info);
  Result := '{"GetText": [' + Truth(TextOk) + ', ' + Quoted(Text) + ']' +
    ', "DMI_GetBIOSVender": ' + Quoted(TolvBIOSVendor) +
    ', "DMI_GetBIOSVersion": ' + Quoted(TolvBIOSVersion) +
    ', "DMI_GetBIOSDate": ' + Quoted(TolvBIOSDate) +
    ', "DMI_GetMBManufacturer": ' + Quoted(TolvMBManufacturer) +
    ', "DMI_GetMBProduct": ' + Quoted(TolvMBProduct) +
    ', "DMI_GetMBVersion": ' + Quoted(TolvMBVersion) +
    ', "DMI_GetMBSerial": ' + Quoted(TolvMBSerial) +
    ', "DMI_GetCPUVendor": ' + Quoted(TolvCPUVendor) +
    ', "DMI_GetMBSocket": ' + Quoted(TolvMBSocket) +
    ', "DMI_GetCPUVersion": ' + Quoted(TolvCPUVersion) +
    ', "DMI_GetCPUID": [' + Truth(IdOk) + ', ' + Number(IdLow) + ', ' + Number(IdHigh) + ']';
  if InfoOk then
    Result := Result + ', "DMI_GetCPUInfo": ' + InfoJson(Info) + '}'
  else
    Result := Result + ', "DMI_GetCPUInfo": null}';
end;

{ Where each field of DMI_CPUInfo lies. }
function OffsetsJson: AnsiString;
var
  Info: DMI_CPUInfo;

  function At(const Name: AnsiString; var Field): AnsiString;
  begin
    Result := '"' + Name + '": ' + Number(PtrUInt(@Field) - PtrUInt(@Info));
  end;

begin
  Result := '{' + At('Type', Info.DMIType) + ', ' + At('Length', Info.Length) +
    ', ' + At('Handle', Info.Handle) + ', ' + At('SocketDesignation', Info.SocketDesignation) +
    ', ' + At('ProcessorType', Info.ProcessorType) +
    ', ' + At('ProcessorFamily', Info.ProcessorFamily) +
    ', ' + At('ProcessorManufacturer', Info.ProcessorManufacturer) +
    ', ' + At('ProcessorIdLow', Info.ProcessorIdLow) +
    ', ' + At('ProcessorIdHigh', Info.ProcessorIdHigh) +
    ', ' + At('ProcessorVersion', Info.ProcessorVersion) + ', ' + At('Voltage', Info.Voltage) +
    ', ' + At('ExternalClock', Info.ExternalClock) + ', ' + At('MaxSpeed', Info.MaxSpeed) +
    ', ' + At('CurrentSpeed', Info.CurrentSpeed) + ', ' + At('Status', Info.Status) +
    ', ' + At('ProcessorUpgrade', Info.ProcessorUpgrade) + '}';
end;

procedure RunCalls(const OutputName: AnsiString);
var
  Closed, Open: TAnswers;
  Gate: LongBool;
  Json: AnsiString;
begin
  CallGetters(Closed);
  asm mov StackBefore, esp end;
  Gate := DMI_IsNOLTMB;
  asm mov StackAfter, esp end;
  NoteStack('DMI_IsNOLTMB');
  CallGetters(Open);
  Json := '{"size": ' + Number(SizeOf(DMI_CPUInfo)) +
    ', "offsets": ' + OffsetsJson +
    ', "failed_text": ""' +
    ', "closed": ' + AnswersJson(Closed, '') +
    ', "closed_results": ' + ResultsJson(Closed) +
    ', "answers": ' + AnswersJson(Open, '"DMI_IsNOLTMB": ' + Flag(Gate) + ', ') +
    ', "results": ' + ResultsJson(Open) +
    ', "helpers": ' + HelpersJson +
    ', "stack": {' + StackMoves + '}}';
  Assign(Output_, OutputName);
  Rewrite(Output_);
  WriteLn(Output_, Json);
  Close(Output_);
end;

begin
  if ParamCount = 1 then
    RunCalls(ParamStr(1))
  else
  begin
    WriteLn('usage: pascal_test OUTPUT.json');
    Halt(2);
  end;
end.
