Attribute VB_Name = "TolvDmi"
' TolvDmi.bas - TOLVDMI.dll for Visual Basic 6.
'
' Needs TOLVDMI.dll and TolvHwIo.dll (32-bit) beside the application's .exe
' (when running in the IDE: both in the folder of VB6.EXE, or side by side
' in a folder on the search path; TolvHwIo.dll alone on it is not taken).
' The gate: call DMI_IsNOLTMB first. Until it has returned 1 every getter
' fails (0, an empty text); only DMI_IsDMI20BIOS answers without it.
' For example:
'
'     If DMI_IsNOLTMB() <> 0 Then
'         MsgBox TolvBIOSVersion() & ", " & TolvCPUVersion() & " at " & TolvMBClock() & " MHz"
'     End If
'
' The Declares carry the exports' own names. A text getter is told no
' buffer size: a ByVal String is passed as a pointer to an ANSI copy of it,
' so fill it first with room for the whole text and its NUL (the Tolv...
' helpers below use 65536 characters, enough for any text the BIOS area can
' hold, and cut the text at its NUL). VB6 has no unsigned 16- or 32-bit
' numbers: DMI_GetMBClock is declared As Integer (a clock above 32767 MHz
' comes back negative) and the helpers give such numbers as Long or Double,
' never negative. DMI_GetCPUVersion and DMI_GetCPUInfo return addresses of
' memory the DLL owns, hence As Long; the helpers copy what they point to.
Option Explicit

' --- The exports, ordinals 1 to 18. A Long result is 1 for yes or
' success, 0 for no or failure.
Public Declare Function DMI_IsNOLTMB Lib "TOLVDMI.dll" () As Long
Public Declare Function DMI_IsDMI20BIOS Lib "TOLVDMI.dll" () As Long
Public Declare Function DMI_GetBIOSVender Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetBIOSVersion Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetBIOSDate Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetMBManufacturer Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetMBProduct Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetMBVersion Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetMBSerial Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
Public Declare Function DMI_GetCPUVendor Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
' The address of the processor version inside the DLL; 0 on failure or when
' the field has no text.
Public Declare Function DMI_GetCPUVersion Lib "TOLVDMI.dll" () As Long
Public Declare Function DMI_GetCPUFamily Lib "TOLVDMI.dll" () As Byte
Public Declare Function DMI_GetCPUVoltage Lib "TOLVDMI.dll" () As Byte
' Pass Id(0) of a Dim Id(1) As Long: the low and the high 32 bits of the
' Processor ID (as signed Longs); both 0 on failure.
Public Declare Function DMI_GetCPUID Lib "TOLVDMI.dll" (ByRef Id As Long) As Long
' The processor's Current Speed in MHz, unsigned 16-bit (see TolvMBClock).
Public Declare Function DMI_GetMBClock Lib "TOLVDMI.dll" () As Integer
Public Declare Function DMI_GetMBSocket Lib "TOLVDMI.dll" (ByVal Buffer As String) As Long
' The address of the DLL's one 113-byte processor record, refilled on every
' successful call; 0 on failure. Read it with TolvGetCPUInfo.
Public Declare Function DMI_GetCPUInfo Lib "TOLVDMI.dll" () As Long
Public Declare Function DMI_IsNoteBook Lib "TOLVDMI.dll" () As Long

Private Declare Sub RtlMoveMemory Lib "kernel32" (ByRef Destination As Any, ByVal Source As Long, ByVal Length As Long)
Private Declare Function lstrlenA Lib "kernel32" (ByVal Text As Long) As Long

' The processor record, decoded. The DLL's record is byte-packed, 113
' bytes; a VB6 Type cannot be packed (its members are aligned to their
' size), so TolvGetCPUInfo copies the record into a Byte array with
' RtlMoveMemory and decodes it field by field into this Type. The first
' field is called Type in the C header, a reserved word in VB6.
Public Type TolvCPUInfo
    DMIType As Byte                 ' 00h structure type (4)
    Length As Byte                  ' 01h structure length
    Handle As Long                  ' 02h structure handle, 0 to 65535
    SocketDesignation As String     ' 04h, up to 29 characters
    ProcessorType As Byte           ' 22h
    ProcessorFamily As Byte         ' 23h
    ProcessorManufacturer As String ' 24h, up to 29 characters
    ProcessorIdLow As Double        ' 42h, 0 to 4294967295
    ProcessorIdHigh As Double       ' 46h, 0 to 4294967295
    ProcessorVersion As String      ' 4Ah, up to 29 characters
    Voltage As Byte                 ' 68h, undecoded
    ExternalClock As Long           ' 69h, MHz
    MaxSpeed As Long                ' 6Bh, MHz
    CurrentSpeed As Long            ' 6Dh, MHz
    Status As Byte                  ' 6Fh
    ProcessorUpgrade As Byte        ' 70h
End Type

Private Const TextBufferSize As Long = 65536
Private Const CPUInfoSize As Long = 113

' --- Helpers. A text helper returns "" when its getter fails.

Private Function NewBuffer() As String
    NewBuffer = String$(TextBufferSize, vbNullChar)
End Function

Private Function CutAtNul(ByVal Text As String) As String
    Dim Nul As Long
    Nul = InStr(Text, vbNullChar)
    If Nul > 0 Then
        CutAtNul = Left$(Text, Nul - 1)
    Else
        CutAtNul = Text
    End If
End Function

' The text of getter Which (1 to 9, in the order of the exports: BIOS
' vendor, version and date; board maker, product, version and serial; CPU
' vendor; socket), cut at its NUL. VB6 cannot call through a function
' pointer, hence the Select.
Private Function TextOf(ByVal Which As Long) As String
    Dim Buffer As String
    Buffer = NewBuffer()
    Select Case Which
        Case 1: DMI_GetBIOSVender Buffer
        Case 2: DMI_GetBIOSVersion Buffer
        Case 3: DMI_GetBIOSDate Buffer
        Case 4: DMI_GetMBManufacturer Buffer
        Case 5: DMI_GetMBProduct Buffer
        Case 6: DMI_GetMBVersion Buffer
        Case 7: DMI_GetMBSerial Buffer
        Case 8: DMI_GetCPUVendor Buffer
        Case 9: DMI_GetMBSocket Buffer
    End Select
    TextOf = CutAtNul(Buffer)
End Function

Public Function TolvBIOSVendor() As String
    TolvBIOSVendor = TextOf(1)
End Function

Public Function TolvBIOSVersion() As String
    TolvBIOSVersion = TextOf(2)
End Function

Public Function TolvBIOSDate() As String
    TolvBIOSDate = TextOf(3)
End Function

Public Function TolvMBManufacturer() As String
    TolvMBManufacturer = TextOf(4)
End Function

Public Function TolvMBProduct() As String
    TolvMBProduct = TextOf(5)
End Function

Public Function TolvMBVersion() As String
    TolvMBVersion = TextOf(6)
End Function

Public Function TolvMBSerial() As String
    TolvMBSerial = TextOf(7)
End Function

Public Function TolvCPUVendor() As String
    TolvCPUVendor = TextOf(8)
End Function

Public Function TolvMBSocket() As String
    TolvMBSocket = TextOf(9)
End Function

' The ANSI text at Address, copied; "" for address 0.
Private Function TextAt(ByVal Address As Long) As String
    Dim Count As Long
    Dim Bytes() As Byte
    If Address = 0 Then Exit Function
    Count = lstrlenA(Address)
    If Count = 0 Then Exit Function
    ReDim Bytes(0 To Count - 1)
    RtlMoveMemory Bytes(0), Address, Count
    TextAt = StrConv(Bytes, vbUnicode)
End Function

' The processor version; "" on failure.
Public Function TolvCPUVersion() As String
    TolvCPUVersion = TextAt(DMI_GetCPUVersion())
End Function

' The processor's Current Speed in MHz, 0 to 65535.
Public Function TolvMBClock() As Long
    TolvMBClock = CLng(DMI_GetMBClock()) And &HFFFF&
End Function

' A Long read as the unsigned 32-bit number it holds.
Private Function Unsigned(ByVal Value As Long) As Double
    If Value < 0 Then
        Unsigned = CDbl(Value) + 4294967296#
    Else
        Unsigned = CDbl(Value)
    End If
End Function

' The Processor ID's two halves, 0 to 4294967295 each; False on failure.
Public Function TolvCPUID(IdLow As Double, IdHigh As Double) As Boolean
    Dim Id(1) As Long
    TolvCPUID = DMI_GetCPUID(Id(0)) <> 0
    IdLow = Unsigned(Id(0))
    IdHigh = Unsigned(Id(1))
End Function

Private Function WordAt(Bytes() As Byte, ByVal Offset As Long) As Long
    WordAt = CLng(Bytes(Offset)) + CLng(Bytes(Offset + 1)) * 256&
End Function

Private Function LongWordAt(Bytes() As Byte, ByVal Offset As Long) As Double
    LongWordAt = CDbl(WordAt(Bytes, Offset)) + CDbl(WordAt(Bytes, Offset + 2)) * 65536#
End Function

' A 30-byte text field of the record, up to its NUL.
Private Function FieldTextAt(Bytes() As Byte, ByVal Offset As Long) As String
    Dim Count As Long
    Dim Text() As Byte
    Do While Count < 30
        If Bytes(Offset + Count) = 0 Then Exit Do
        Count = Count + 1
    Loop
    If Count = 0 Then Exit Function
    ReDim Text(0 To Count - 1)
    RtlMoveMemory Text(0), VarPtr(Bytes(Offset)), Count
    FieldTextAt = StrConv(Text, vbUnicode)
End Function

' A decoded copy of the DLL's processor record; False (Info untouched) on
' failure.
Public Function TolvGetCPUInfo(Info As TolvCPUInfo) As Boolean
    Dim Address As Long
    Dim Bytes(0 To CPUInfoSize - 1) As Byte
    Address = DMI_GetCPUInfo()
    If Address = 0 Then Exit Function
    RtlMoveMemory Bytes(0), Address, CPUInfoSize
    Info.DMIType = Bytes(&H0)
    Info.Length = Bytes(&H1)
    Info.Handle = WordAt(Bytes, &H2)
    Info.SocketDesignation = FieldTextAt(Bytes, &H4)
    Info.ProcessorType = Bytes(&H22)
    Info.ProcessorFamily = Bytes(&H23)
    Info.ProcessorManufacturer = FieldTextAt(Bytes, &H24)
    Info.ProcessorIdLow = LongWordAt(Bytes, &H42)
    Info.ProcessorIdHigh = LongWordAt(Bytes, &H46)
    Info.ProcessorVersion = FieldTextAt(Bytes, &H4A)
    Info.Voltage = Bytes(&H68)
    Info.ExternalClock = WordAt(Bytes, &H69)
    Info.MaxSpeed = WordAt(Bytes, &H6B)
    Info.CurrentSpeed = WordAt(Bytes, &H6D)
    Info.Status = Bytes(&H6F)
    Info.ProcessorUpgrade = Bytes(&H70)
    TolvGetCPUInfo = True
End Function
