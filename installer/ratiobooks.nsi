; Installer of Tallnox Ratiobooks for Windows: the window program, the command-line tool,
; a Start-menu entry and an uninstaller. The build passes:
;   /DVERSION=<shown version>  /DFILEVERSION=<a.b.c.d>  /DBINDIR=<folder with both .exe>
;   /DICON=<.ico>  /DOUTFILE=<setup>  /DTARGET=amd64-unicode (64-bit) or x86-unicode (32-bit)
; Silent use: RatiobooksSetup.exe /S /D=C:\Some\Folder   and   Uninstall.exe /S

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"

!define APPNAME "Tallnox Ratiobooks"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TallnoxRatiobooks"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
!if "${TARGET}" == "amd64-unicode"
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define REGISTRY_VIEW 64
!else
  !define PROGRAM_FILES "$PROGRAMFILES"
  !define REGISTRY_VIEW 32
!endif
InstallDir "${PROGRAM_FILES}\Tallnox Ratiobooks"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ratiobooks.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

VIProductVersion "${FILEVERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${APPNAME}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${APPNAME} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "The Ratiobooks authors"

Function .onInit
  SetShellVarContext all
  SetRegView ${REGISTRY_VIEW}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView ${REGISTRY_VIEW}
FunctionEnd

Section "Install"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\ratiobooks.exe"
  File "${BINDIR}\ratiobooks-cli.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; The working folder of the shortcut is the user's documents: the program's file dialogs start
  ; in the folder it was started in, and the program folder is not writable.
  SetOutPath "$DOCUMENTS"
  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\ratiobooks.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tallnox"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ratiobooks.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$INSTDIR\ratiobooks.exe"
  Delete "$INSTDIR\ratiobooks-cli.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only an empty folder goes: credit files a user kept there stay.
  RMDir "$INSTDIR" ; last, so a gone folder means a finished uninstall
SectionEnd
