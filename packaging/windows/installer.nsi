; The Windows installer of kv Tarvic, built on Linux with makensis by
; cmake/WindowsInstaller.cmake (target kv_installer), which writes the two includes:
;   product.nsh  names, version, file name, the bundle's and the presets' folders, from
;                source/version.h
;   files.nsh    what goes where: the macros KV_INSTALL_FILES and KV_UNINSTALL_FILES and
;                KV_INSTALLED_SIZE_KB (cmake/NsisFileList.cmake)
; The bundle goes into the 64-bit Common Files VST3 folder, where every host looks, the
; factory presets into ProgramData\VST3 Presets\<maker>\<product>, where hosts list them
; for every user; the uninstaller into Program Files\<maker>\<product>, registered in the
; machine's list of programs. Both run silently with /S.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "${KV_BUILD_INCLUDES}/product.nsh"
!include "${KV_BUILD_INCLUDES}/files.nsh"
!include MUI2.nsh
!include LogicLib.nsh
!include x64.nsh

!define KV_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${KV_PRODUCT_KEY}"
!define KV_UNINSTALLER "Uninstall.exe"

Name "${KV_PLUGIN_NAME}"
Caption "${KV_PLUGIN_NAME} ${KV_VERSION} Setup"
OutFile "${KV_OUTFILE}"
InstallDir "$PROGRAMFILES64\${KV_COMPANY_NAME}\${KV_PLUGIN_NAME}"
BrandingText "${KV_COMPANY_NAME}"

; The installer's own version information.
VIProductVersion "${KV_FULL_VERSION}"
VIFileVersion "${KV_FULL_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${KV_PLUGIN_NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${KV_COMPANY_NAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${KV_LEGAL_COPYRIGHT}"
VIAddVersionKey /LANG=1033 "FileDescription" "${KV_PLUGIN_NAME} ${KV_VERSION} Setup (VST 3, Windows x64)"
VIAddVersionKey /LANG=1033 "FileVersion" "${KV_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${KV_VERSION}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "${KV_OUTFILE_NAME}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${KV_PLUGIN_NAME} ${KV_VERSION}, a stereo look-ahead peak limiter by ${KV_COMPANY_NAME}, as a VST 3 plug-in for 64-bit hosts.$\r$\n$\r$\nThe plug-in goes into the folder Common Files\VST3, where every VST 3 host looks for it, and its factory presets into ${KV_PRESET_FOLDER}, where hosts list them in the plug-in's preset menu.$\r$\n$\r$\nClose your host before you continue."
!define MUI_FINISHPAGE_TEXT "${KV_PLUGIN_NAME} ${KV_VERSION} is installed.$\r$\n$\r$\nIf your host does not list it under ${KV_COMPANY_NAME}, let it scan its plug-ins again. It can be removed again from the list of installed programs."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!define MUI_UNCONFIRMPAGE_TEXT_TOP "The VST 3 plug-in ${KV_PLUGIN_NAME} ${KV_VERSION} is removed from $COMMONFILES64\VST3, its factory presets from ${KV_PRESET_FOLDER}, and this uninstaller with it. Close your host before you continue."
!define MUI_UNCONFIRMPAGE_TEXT_LOCATION "Uninstaller:"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Folders and registry as a 64-bit program for all users ($APPDATA is ProgramData then).
!macro KV_MACHINE_WIDE
	${IfNot} ${RunningX64}
		MessageBox MB_ICONSTOP "${KV_PLUGIN_NAME} needs 64-bit Windows." /SD IDOK
		Abort
	${EndIf}
	SetShellVarContext all
	SetRegView 64
!macroend

Function .onInit
	!insertmacro KV_MACHINE_WIDE
FunctionEnd

Function un.onInit
	!insertmacro KV_MACHINE_WIDE
FunctionEnd

Section "${KV_PLUGIN_NAME}"
	; An earlier installation goes first, with the files that its uninstaller knows, so that
	; nothing of it stays behind.
	${If} ${FileExists} "$INSTDIR\${KV_UNINSTALLER}"
		ExecWait '"$INSTDIR\${KV_UNINSTALLER}" /S _?=$INSTDIR'
		Delete "$INSTDIR\${KV_UNINSTALLER}"
	${EndIf}

	; The files get the time of their installation, not that of the build: the installer is
	; the same bytes from the same sources.
	SetDateSave off
	!insertmacro KV_INSTALL_FILES

	SetOutPath "$INSTDIR"
	WriteUninstaller "$INSTDIR\${KV_UNINSTALLER}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "DisplayName" "${KV_PLUGIN_NAME}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "DisplayVersion" "${KV_VERSION}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "Publisher" "${KV_COMPANY_NAME}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "URLInfoAbout" "${KV_COMPANY_WEB}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "InstallLocation" "${KV_BUNDLE_FOLDER}"
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${KV_UNINSTALLER}"'
	WriteRegStr HKLM "${KV_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${KV_UNINSTALLER}" /S'
	WriteRegDWORD HKLM "${KV_UNINSTALL_KEY}" "EstimatedSize" ${KV_INSTALLED_SIZE_KB}
	WriteRegDWORD HKLM "${KV_UNINSTALL_KEY}" "NoModify" 1
	WriteRegDWORD HKLM "${KV_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
	!insertmacro KV_UNINSTALL_FILES

	; Out of the folder, so that it can go.
	SetOutPath "$TEMP"
	Delete "$INSTDIR\${KV_UNINSTALLER}"
	RMDir "$INSTDIR"
	RMDir "$PROGRAMFILES64\${KV_COMPANY_NAME}"
	DeleteRegKey HKLM "${KV_UNINSTALL_KEY}"
SectionEnd
