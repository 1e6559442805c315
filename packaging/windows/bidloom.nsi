; The Windows installer: for the user alone, with no administrator rights; a Start-menu entry, and
; .bdl and .lwk files open with Bidloom on a double click. The uninstaller removes what it
; installed by name and a folder only once it is empty: the seller's ad files, Bidloom.bdl and
; out.htm kept beside the program stay.
; makensis -DVERSION=1.0.0 -DSTAGE=FOLDER -DFILES=FILES.nsh -DOUTFILE=SETUP.exe bidloom.nsi
; (packaging/windows/make-installer writes FILES.nsh from the folder's files.)

Unicode true
; The default 32-bit stub does not run where only 64-bit Windows programs can (Wine's wine64).
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma

Name "Bidloom"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Bidloom"
InstallDirRegKey HKCU "Software\Bidloom" "InstallFolder"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Bidloom"
!define CLASSES "Software\Classes"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; An extension opens with Bidloom; the uninstaller gives it back only where it is still ours.
!macro Associate EXTENSION CLASS DESCRIPTION
    WriteRegStr HKCU "${CLASSES}\${EXTENSION}" "" "${CLASS}"
    WriteRegStr HKCU "${CLASSES}\${CLASS}" "" "${DESCRIPTION}"
    WriteRegStr HKCU "${CLASSES}\${CLASS}\DefaultIcon" "" "$INSTDIR\bidloom.exe,0"
    WriteRegStr HKCU "${CLASSES}\${CLASS}\shell\open\command" "" '"$INSTDIR\bidloom.exe" "%1"'
!macroend
!macro Dissociate EXTENSION CLASS
    ReadRegStr $0 HKCU "${CLASSES}\${EXTENSION}" ""
    StrCmp $0 "${CLASS}" 0 +2
        DeleteRegKey HKCU "${CLASSES}\${EXTENSION}"
    DeleteRegKey HKCU "${CLASSES}\${CLASS}"
!macroend

Section "Bidloom"
    SetShellVarContext current
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\Bidloom.lnk" "$INSTDIR\bidloom.exe"
    !insertmacro Associate ".bdl" "Bidloom.AdFile" "Bidloom ad"
    !insertmacro Associate ".lwk" "Bidloom.LineFile" "Bidloom line file"
    WriteRegStr HKCU "Software\Bidloom" "InstallFolder" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Bidloom"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bidloom.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; Explorer shows the new file types at once.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    ; Only when empty: never the seller's files.
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Bidloom.lnk"
    !insertmacro Dissociate ".bdl" "Bidloom.AdFile"
    !insertmacro Dissociate ".lwk" "Bidloom.LineFile"
    DeleteRegKey HKCU "Software\Bidloom"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
