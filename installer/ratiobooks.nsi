; Installer of Tallnox Ratiobooks for Windows: the window program, the command-line tool,
; a Start-menu entry and an uninstaller. The build passes:
;   /DVERSION=<shown version>  /DFILEVERSION=<a.b.c.d>  /DBINDIR=<folder with both .exe>
;   /DICON=<.ico>  /DOUTFILE=<setup>  /DTARGET=amd64-unicode (64-bit) or x86-unicode (32-bit)
; Silent use: RatiobooksSetup.exe /S [/PATH] [/BACKUP] /D=C:\Some\Folder   and   Uninstall.exe /S
; (/PATH also puts ratiobooks-cli.exe on the PATH, /BACKUP adds the daily backup task; a silent
; uninstall ends with exit code 2 and removes nothing while the program runs)

Unicode true
Target ${TARGET}
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "WordFunc.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"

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
!insertmacro MUI_PAGE_COMPONENTS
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
  Call ReadDesktopOptions
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView ${REGISTRY_VIEW}
FunctionEnd

Section "-Install"
  SetOutPath "$INSTDIR"
  File "${BINDIR}\ratiobooks.exe"
  File "${BINDIR}\ratiobooks-cli.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  Call CreateStartMenuEntry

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

; ---- the desktop: the Start-menu entry, the .rbk file type, the PATH; a running program ----

; The working folder of the entry is the Documents folder of whoever starts it: the program's
; file dialogs start in the folder it was started in, and the program folder is not writable.
; The entry is every user's, so the folder is named by the variable the shell fills in for each
; user when it starts the entry ($DOCUMENTS here would be the Public Documents of every account).
Function CreateStartMenuEntry
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortcut "$SMPROGRAMS\${APPNAME}.lnk" "$INSTDIR\ratiobooks.exe"
  SetOutPath "$INSTDIR"
FunctionEnd

!define RBK_CLASS "TallnoxRatiobooks.rbk"
Section "Open .rbk files with Ratiobooks" SectionFileType
  WriteRegStr HKLM "Software\Classes\.rbk" "" "${RBK_CLASS}"
  WriteRegStr HKLM "Software\Classes\${RBK_CLASS}" "" "Ratiobooks credit file"
  WriteRegStr HKLM "Software\Classes\${RBK_CLASS}\DefaultIcon" "" '"$INSTDIR\ratiobooks.exe",0'
  WriteRegStr HKLM "Software\Classes\${RBK_CLASS}\shell\open\command" "" '"$INSTDIR\ratiobooks.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)' ; SHCNE_ASSOCCHANGED
SectionEnd

!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
Section /o "ratiobooks-cli.exe on the PATH" SectionPath
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${WordFind} "$0" ";$INSTDIR" "E+1{" $1
  IfErrors 0 path_done ; already there
    StrCmp $0 "" 0 +3
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$INSTDIR"
      Goto path_told
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0;$INSTDIR"
  path_told:
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  path_done:
SectionEnd

; The daily backup: a scheduled task of the installing user that runs ratiobooks-cli.exe backup
; into that user's own application data. Task Scheduler fills in %LOCALAPPDATA% as it starts the
; task. The definition is handed to schtasks as a file, in UTF-16 as Task Scheduler writes them.
!define BACKUP_TASK "Ratiobooks backup"
Section /o "Daily backup of eMule's credits" SectionBackup
  InitPluginsDir
  FileOpen $0 "$PLUGINSDIR\backup-task.xml" w
  FileWriteUTF16LE /BOM $0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $0 '  <RegistrationInfo><Description>Backs up the client credits of eMule and aMule, with their identity files, every day.</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $0 '  <Triggers><CalendarTrigger><StartBoundary>2024-01-01T12:00:00</StartBoundary><ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $0 '  <Principals><Principal id="Author"><LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $0 '  <Settings><StartWhenAvailable>true</StartWhenAvailable><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT1H</ExecutionTimeLimit></Settings>$\r$\n'
  FileWriteUTF16LE $0 '  <Actions Context="Author"><Exec><Command>$INSTDIR\ratiobooks-cli.exe</Command><Arguments>backup --into "%LOCALAPPDATA%\Ratiobooks\Backups"</Arguments></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $0 '</Task>$\r$\n'
  FileClose $0
  nsExec::ExecToLog 'schtasks /create /xml "$PLUGINSDIR\backup-task.xml" /tn "${BACKUP_TASK}" /f'
  Pop $0
  StrCmp $0 0 +2
    MessageBox MB_OK|MB_ICONEXCLAMATION "The daily backup task could not be created (schtasks: $0)." /SD IDOK
SectionEnd

; /PATH and /BACKUP on the command line select their sections, which are off unless chosen.
; (SelectSection is several instructions: skipped by label, not by a relative jump.)
Function ReadDesktopOptions
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  IfErrors path_option_done
    !insertmacro SelectSection ${SectionPath}
  path_option_done:
  ClearErrors
  ${GetOptions} $0 "/BACKUP" $1
  IfErrors backup_option_done
    !insertmacro SelectSection ${SectionBackup}
  backup_option_done:
FunctionEnd

LangString DESC_FileType ${LANG_ENGLISH} "Double-clicking a .rbk file opens it in Ratiobooks, shown with its icon."
LangString DESC_Path ${LANG_ENGLISH} "Lets a command prompt or a scheduled task run ratiobooks-cli.exe by its name."
LangString DESC_Backup ${LANG_ENGLISH} "Every day, a scheduled task backs up eMule's clients.met, preferences.dat and cryptkey.dat into your %LOCALAPPDATA%\Ratiobooks\Backups."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionFileType} $(DESC_FileType)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} $(DESC_Path)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionBackup} $(DESC_Backup)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; A running program cannot be removed: the uninstaller waits until it is closed, or gives up
; (a silent uninstall gives up at once, with exit code 2, and leaves everything as it was).
Section "-un.While the program runs"
  running_check:
    FindWindow $0 "RatiobooksMainFrame"
    IntCmp $0 0 running_done
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${APPNAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY running_check
    SetErrorLevel 2
    Quit
  running_done:
SectionEnd

Section "-un.The .rbk file type and the PATH"
  ReadRegStr $0 HKLM "Software\Classes\.rbk" ""
  StrCmp $0 "${RBK_CLASS}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.rbk" ; only while it is still ours
  DeleteRegKey HKLM "Software\Classes\${RBK_CLASS}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${un.WordReplace} "$0" ";$INSTDIR" "" "+" $1
  ${un.WordReplace} "$1" "$INSTDIR" "" "+" $1
  StrCmp $0 $1 +3
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
SectionEnd

Section "Uninstall"
  ; The backup task, where the install made one; the backups themselves stay the user's.
  nsExec::ExecToLog 'schtasks /delete /tn "${BACKUP_TASK}" /f'
  Pop $0
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$SMPROGRAMS\${APPNAME}.lnk"
  Delete "$INSTDIR\ratiobooks.exe"
  Delete "$INSTDIR\ratiobooks-cli.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Only an empty folder goes: credit files a user kept there stay.
  RMDir "$INSTDIR" ; last, so a gone folder means a finished uninstall
SectionEnd
