#!/usr/bin/env python3
"""Reads the Windows module file as Windows and its hosts see it: the PE header, the
export table and the version resource. Prints what it read; exits 1 on any mismatch.

    check_pe.py <KV_Tarvic.vst3 module file> <version, e.g. 2.0.0>
"""
import sys

import pefile


failures = []


def expect(what, actual, wanted):
    mark = "ok" if actual == wanted else "MISMATCH"
    print(f"{what}: {actual!r} ({mark})")
    if actual != wanted:
        failures.append(f"{what}: {actual!r}, wanted {wanted!r}")


def version_strings(pe):
    """The version resource's string tables by language block, and its translations."""
    tables = {}
    translations = []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    return tables, translations


def main():
    path, version = sys.argv[1], sys.argv[2]
    major, minor, patch = (int(x) for x in version.split("."))
    pe = pefile.PE(path)

    expect("machine", hex(pe.FILE_HEADER.Machine), hex(pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]))
    expect("is a DLL", pe.is_dll(), True)
    expect("PE time stamp (reproducible build)", pe.FILE_HEADER.TimeDateStamp, 0)

    exports = pe.DIRECTORY_ENTRY_EXPORT
    expect("export table's module name", exports.name.decode(), "KV_Tarvic.vst3")
    names = sorted(s.name.decode() for s in exports.symbols if s.name)
    expect("exports", names, ["ExitDll", "GetPluginFactory", "InitDll"])
    expect("exports without a name", sum(1 for s in exports.symbols if not s.name), 0)

    # Only system DLLs: the C++ runtime, libgcc and winpthreads are linked in.
    imports = sorted(e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []))
    print(f"imports: {imports}")
    allowed_prefixes = ("api-ms-win-",)
    allowed = {"kernel32.dll", "user32.dll", "gdi32.dll", "gdiplus.dll", "ole32.dll", "oleaut32.dll",
               "shell32.dll", "shlwapi.dll", "advapi32.dll", "msvcrt.dll", "ucrtbase.dll", "comctl32.dll",
               "msimg32.dll", "uxtheme.dll", "windowscodecs.dll", "dwmapi.dll", "imm32.dll", "version.dll"}
    foreign = [d for d in imports if d not in allowed and not d.startswith(allowed_prefixes)]
    expect("imports that are not system DLLs", foreign, [])

    fixed = pe.VS_FIXEDFILEINFO[0]
    wanted_ms = (major << 16) | minor
    wanted_ls = patch << 16
    expect("fixed file version", (fixed.FileVersionMS, fixed.FileVersionLS), (wanted_ms, wanted_ls))
    expect("fixed product version", (fixed.ProductVersionMS, fixed.ProductVersionLS), (wanted_ms, wanted_ls))

    tables, translations = version_strings(pe)
    expect("string tables", sorted(tables), ["040904e4"])
    strings = tables.get("040904e4", {})
    for key, value in sorted(strings.items()):
        print(f"  {key} = {value!r}")
    description = "kv Tarvic VST3 x86_64-win"
    for key, wanted in [("FileVersion", version), ("ProductVersion", version),
                        ("OriginalFilename", "KV_Tarvic.vst3"), ("FileDescription", description),
                        ("InternalName", description), ("ProductName", "kv Tarvic"),
                        ("CompanyName", "Kelvora Soft")]:
        expect(key, strings.get(key), wanted)
    expect("legal notice names the maker", "Kelvora Soft" in strings.get("LegalCopyright", ""), True)
    expect("translation", translations, [{b"Translation": "0x0409 0x04e4"}])

    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        return 1
    print("all as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
