#!/usr/bin/env python3
"""Checks the release files that scripts/release.sh leaves in build/dist as a user gets them:
every file there and nothing else, the checksums, the bundle with its module information and
snapshots in the .deb, the Linux archive, the Windows zip and the installer (each snapshot
opened through its path in moduleinfo.json from the bundle folder, as hosts resolve it), the
LV2 bundle in the .deb and the Linux archive (the same Turtle files in both), the factory
presets in the first three (the same files, where hosts look), lintian on the .deb, the
modules and the renderer of the .deb and the archive (at most glibc 2.31, no C++ runtime of the
system, stripped, exactly their exports), the renderer run from the unpacked archive, and the installer's version information and bundle (unpacked by 7-Zip, which
reads NSIS installers). Prints what it found; exits 1 on any mismatch.

    check_release.py [dist folder, default build/dist]
"""
import io
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

import pefile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "bundle"))
from check_pe import expect, failures, version_strings  # noqa: E402 (the module's PE reading)


def version_h(name):
    text = open(os.path.join(ROOT, "source", "version.h"), encoding="utf-8").read()
    return re.search(rf'^#define {name} "([^"]*)"', text, re.M).group(1)


def bundle_files(platform, module):
    """The files that every bundle must hold, relative to its folder."""
    return {f"Contents/{platform}/{module}", "Contents/Resources/plug.uidesc", "Contents/Resources/moduleinfo.json"}


def png_size(data):
    """(width, height) from a PNG file's header, or None when it is no PNG file."""
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check_snapshots(where, info, names, read, prefix):
    """Opens each snapshot listed in moduleinfo.json through its path from the bundle folder,
    as a host does: a PNG picture, its size in proportion to its scale factor."""
    expect(f"{where}: snapshot scale factors", [s["Scale Factor"] for s in info["Classes"][0]["Snapshots"]], [1, 2])
    opened = []  # (path, scale factor, (width, height))
    for s in (s for c in info["Classes"] for s in c["Snapshots"]):
        path = s["Path"]
        size = png_size(read(prefix + path)) if prefix + path in names else None
        expect(f"{where}: snapshot {path} opened from the bundle folder as a PNG picture", size is not None, True)
        if size:
            opened.append((path, s["Scale Factor"], size))
    if opened:
        _, scale, (width, height) = opened[0]
        expect(f"{where}: snapshot sizes in proportion to their scale factors", [size for _, _, size in opened],
               [(round(width * f / scale), round(height * f / scale)) for _, f, _ in opened])


def check_bundle(where, names, read, prefix, platform, module, version):
    """names: the archive's member names; read(name) -> bytes; prefix: the bundle folder's.
    Returns the text of its moduleinfo.json."""
    text = read(prefix + "Contents/Resources/moduleinfo.json").decode("utf-8")
    info = json.loads(text)  # strict: no trailing commas, no comments
    expect(f"{where}: moduleinfo.json version", info["Version"], version)
    missing = sorted(f for f in bundle_files(platform, module) if prefix + f not in names)
    expect(f"{where}: bundle files missing", missing, [])
    check_snapshots(where, info, names, read, prefix)
    return text


LV2_FILES = ["manifest.ttl", "KV_Tarvic.ttl", "presets.ttl", "KV_Tarvic_ui.ttl", "plug.uidesc"]
LV2_MODULES = ["KV_Tarvic.so", "KV_Tarvic_ui.so"]


def check_lv2_bundle(where, names, read, prefix):
    """The LV2 bundle under 'prefix' (its folder, ending in /): its files, and the texts of its
    Turtle files, which name the plug-in's URI."""
    missing = sorted(f for f in LV2_FILES + LV2_MODULES if prefix + f not in names)
    expect(f"{where}: LV2 bundle files missing", missing, [])
    if missing:
        return {}
    texts = {f: read(prefix + f).decode("utf-8") for f in LV2_FILES}
    uri = version_h("KV_LV2_URI")
    expect(f"{where}: LV2 manifest names the plug-in", f"<{uri}>" in texts["manifest.ttl"], True)
    expect(f"{where}: LV2 manifest names the UI's description", "<KV_Tarvic_ui.ttl>" in texts["manifest.ttl"], True)
    expect(f"{where}: LV2 UI description names the UI module", "<KV_Tarvic_ui.so>" in texts["KV_Tarvic_ui.ttl"], True)
    print(f"{where}: LV2 bundle {prefix}: {', '.join(LV2_FILES + LV2_MODULES)}")
    return texts


def presets_in(names, read, folder):
    """The factory presets under 'folder' of an archive: {file name: bytes}."""
    return {n[len(folder):]: read(n) for n in sorted(names)
            if n.startswith(folder) and n.endswith(".vstpreset") and "/" not in n[len(folder):]}


# What the Linux release files may need of a system: glibc 2.31 (Debian 11, Ubuntu 20.04).
OLDEST_GLIBC = (2, 31)
# Each module's exports, exactly; the renderer exports nothing that matters.
VST3_EXPORTS = {"GetPluginFactory", "ModuleEntry", "ModuleExit"}
LV2_EXPORTS = [{"lv2_descriptor"}, {"lv2ui_descriptor"}]


def elf_facts(path):
    """The newest glibc symbol version, the C++ runtime's versions, the libraries needed, the
    defined exports and whether a symbol table is left, of an ELF file."""
    dynamic = subprocess.run(["objdump", "-T", path], capture_output=True, text=True, check=True).stdout
    glibc = [tuple(int(x) for x in v.split(".")) for v in re.findall(r"\bGLIBC_(\d+\.\d+(?:\.\d+)?)\b", dynamic)]
    cxx = sorted(set(re.findall(r"\b(GLIBCXX_[\d.]+|CXXABI_[\d.]+)\b", dynamic)))
    exports = set()
    for line in dynamic.splitlines():
        fields = line.split()
        if len(fields) >= 6 and fields[1] == "g" and "*UND*" not in line and "*ABS*" not in line:
            exports.add(fields[-1])
    headers = subprocess.run(["readelf", "-d", "-S", "-W", path], capture_output=True, text=True, check=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", headers)
    return {"glibc": max(glibc) if glibc else (0, 0), "cxx": cxx, "needed": needed, "exports": exports,
            "symtab": " .symtab " in headers, "size": os.path.getsize(path)}


def check_elf_files(where, folder, renderer, vst3_module, lv2_bundle):
    """The modules and the renderer under 'folder' (an unpacked release file): no newer glibc
    than Debian 11's, no C++ runtime of the system, exactly their exports, stripped."""
    lv2_modules = sorted(os.path.join(lv2_bundle, f) for f in os.listdir(os.path.join(folder, lv2_bundle))
                         if f.endswith(".so"))
    for name in [renderer, vst3_module] + lv2_modules:
        facts = elf_facts(os.path.join(folder, name))
        version = ".".join(map(str, facts["glibc"]))
        print(f"{where}: {name}: {facts['size']} bytes, GLIBC_{version}, needs {' '.join(facts['needed'])}")
        expect(f"{where}: {name} needs at most glibc 2.31", facts["glibc"] <= OLDEST_GLIBC, True)
        expect(f"{where}: {name} needs no C++ runtime versions", facts["cxx"], [])
        expect(f"{where}: {name} needs neither libstdc++ nor libgcc_s",
               [n for n in facts["needed"] if n.startswith(("libstdc++", "libgcc_s"))], [])
        expect(f"{where}: {name} stripped", facts["symtab"], False)
        if name == vst3_module:
            expect(f"{where}: {name} exports", sorted(facts["exports"]), sorted(VST3_EXPORTS))
        elif name != renderer:
            expect(f"{where}: {name} exports one LV2 entry point", facts["exports"] in LV2_EXPORTS, True)
            if name.endswith("/KV_Tarvic.so"):
                expect(f"{where}: {name} exports", facts["exports"], LV2_EXPORTS[0])


def main():
    dist = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "dist")
    version = version_h("KV_VERSION_STR")
    deb = f"kv-tarvic_{version}_amd64.deb"
    tgz = f"KV_Tarvic-{version}-x86_64-linux.tar.gz"
    win_zip = f"KV_Tarvic-{version}-x86_64-win.zip"
    setup = f"KV_Tarvic-{version}-x86_64-win-setup.exe"
    expect("files in dist", sorted(os.listdir(dist)), sorted([deb, tgz, win_zip, setup, "SHA256SUMS"]))

    # The checksums, as a user checks them.
    listed = sorted(line.split()[-1] for line in open(os.path.join(dist, "SHA256SUMS"), encoding="utf-8"))
    expect("SHA256SUMS lists", listed, sorted([deb, tgz, win_zip, setup]))
    check = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=dist, capture_output=True, text=True)
    print(check.stdout.strip())
    expect("sha256sum -c SHA256SUMS", check.returncode, 0)

    # The Debian package.
    path = os.path.join(dist, deb)
    fields = subprocess.run(["dpkg-deb", "-f", path, "Package", "Version"], capture_output=True, text=True,
                            check=True).stdout
    expect("deb: package and version", fields.split(), ["Package:", "kv-tarvic", "Version:", version])
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as t:
        names = set(n.lstrip("./") for n in t.getnames())
        member = {n.lstrip("./"): n for n in t.getnames()}
        deb_info = check_bundle("deb", names, lambda n: t.extractfile(member[n]).read(), "usr/lib/vst3/KV_Tarvic.vst3/",
                     "x86_64-linux", "KV_Tarvic.so", version)
        expect("deb: renderer", "usr/bin/kv-tarvic-render" in names, True)
        deb_lv2 = check_lv2_bundle("deb", names, lambda n: t.extractfile(member[n]).read(), "usr/lib/lv2/KV_Tarvic.lv2/")
        preset_folder = f"presets/{version_h('KV_COMPANY_NAME')}/{version_h('KV_PLUGIN_NAME')}/"
        deb_presets = presets_in(names, lambda n: t.extractfile(member[n]).read(), "usr/share/vst3/" + preset_folder)
        print(f"deb: factory presets: {', '.join(deb_presets)}")
        expect("deb: factory presets in /usr/share/vst3/" + preset_folder, len(deb_presets) >= 5, True)
        expect("deb: factory presets are VST 3 presets", all(b.startswith(b"VST3") for b in deb_presets.values()), True)

    # Debian's own checks: lintian, errors and warnings (tags of lower severity are shown).
    lint = subprocess.run(["lintian", "--tag-display-limit", "0", "--fail-on", "error,warning", path],
                          capture_output=True, text=True)
    tags = [line for line in lint.stdout.splitlines() if re.match(r"^[EWIPXO]: ", line)]
    print("deb: lintian: " + ("; ".join(tags) if tags else "no tags"))
    expect("deb: lintian finds no errors or warnings",
           (lint.returncode, [t for t in tags if t.startswith(("E:", "W:"))]), (0, []))
    for doc in ["usr/share/doc/kv-tarvic/copyright", "usr/share/doc/kv-tarvic/changelog.gz",
                "usr/share/man/man1/kv-tarvic-render.1.gz"]:
        expect(f"deb: {doc}", doc in names, True)
    with tempfile.TemporaryDirectory() as temp:
        subprocess.run(["dpkg-deb", "-x", path, temp], check=True)
        check_elf_files("deb", temp, "usr/bin/kv-tarvic-render",
                        "usr/lib/vst3/KV_Tarvic.vst3/Contents/x86_64-linux/KV_Tarvic.so", "usr/lib/lv2/KV_Tarvic.lv2")

    # The archive for other distributions, unpacked and used as its note says.
    top = f"KV_Tarvic-{version}-x86_64-linux/"
    with tarfile.open(os.path.join(dist, tgz)) as t, tempfile.TemporaryDirectory() as temp:
        names = set(t.getnames())
        expect("tar.gz: everything in one folder", sorted({n.split("/")[0] for n in names}), [top.rstrip("/")])
        text = check_bundle("tar.gz", names, lambda n: t.extractfile(n).read(), top + "lib/vst3/KV_Tarvic.vst3/",
                            "x86_64-linux", "KV_Tarvic.so", version)
        expect("tar.gz: moduleinfo.json the same as the deb's", text == deb_info, True)
        expect("tar.gz: install note", top + "INSTALL.txt" in names, True)
        tar_lv2 = check_lv2_bundle("tar.gz", names, lambda n: t.extractfile(n).read(), top + "lib/lv2/KV_Tarvic.lv2/")
        expect("tar.gz: LV2 Turtle files the same as the deb's", tar_lv2 == deb_lv2, True)
        expect("tar.gz: factory presets the same as the deb's",
               presets_in(names, lambda n: t.extractfile(n).read(), top + "share/vst3/" + preset_folder) == deb_presets,
               True)
        t.extractall(temp)
        check_elf_files("tar.gz", os.path.join(temp, top), "bin/kv-tarvic-render",
                        "lib/vst3/KV_Tarvic.vst3/Contents/x86_64-linux/KV_Tarvic.so", "lib/lv2/KV_Tarvic.lv2")
        # The renderer finds the plug-in beside it (not in a user's or the system's folders).
        home = os.path.join(temp, "home")
        os.mkdir(home)
        out = os.path.join(temp, "demo.wav")
        run = subprocess.run([os.path.join(temp, top, "bin", "kv-tarvic-render"), "--quiet", "--json", "--demo", out],
                             capture_output=True, text=True, env=dict(os.environ, HOME=home))
        if run.returncode != 0:
            print(run.stderr)
        expect("tar.gz: unpacked renderer renders the demo", (run.returncode, os.path.exists(out)), (0, True))
        used = json.loads(run.stdout)["plugin"]["path"] if run.returncode == 0 else ""
        expect("tar.gz: ... through the unpacked bundle", os.path.realpath(used),
               os.path.realpath(os.path.join(temp, top, "lib", "vst3", "KV_Tarvic.vst3")))
        # ... and lists the unpacked factory presets, with their descriptions.
        run = subprocess.run([os.path.join(temp, top, "bin", "kv-tarvic-render"), "--list-presets", "--json"],
                             capture_output=True, text=True, env=dict(os.environ, HOME=home))
        listed = json.loads(run.stdout)["presets"] if run.returncode == 0 else []
        unpacked = os.path.realpath(os.path.join(temp, top, "share", "vst3", preset_folder))
        expect("tar.gz: unpacked renderer lists the factory presets beside it",
               sorted(p["name"] + ".vstpreset" for p in listed if os.path.realpath(p["folder"]) == unpacked
                      and p["description"]), sorted(deb_presets))

    # The Windows zip: the bundle folder as it is copied into Common Files\VST3, the presets as
    # "VST3 Presets" is copied into ProgramData, and a note that says so.
    with zipfile.ZipFile(os.path.join(dist, win_zip)) as z:
        names = set(z.namelist())
        text = check_bundle("zip", names, z.read, "KV_Tarvic.vst3/", "x86_64-win", "KV_Tarvic.vst3", version)
        zip_bundle = {n: z.read(n) for n in names if n.startswith("KV_Tarvic.vst3/") and not n.endswith("/")}
        # The records are the same on both platforms, and so are the class identifiers' digits.
        expect("zip: moduleinfo.json the same as the Linux bundle's", text == deb_info, True)
        zip_folder = "VST3 Presets/" + preset_folder[len("presets/"):]
        expect("zip: factory presets the same as the deb's", presets_in(names, z.read, zip_folder) == deb_presets, True)
        note = z.read("INSTALL.txt").decode("utf-8") if "INSTALL.txt" in names else ""
        expect("zip: install note names both folders",
               ("Common Files\\VST3" in note, "C:\\ProgramData" in note, "\r\n" in note), (True, True, True))

    # The bundle inside the installer, as it lands in Common Files\VST3: 7-Zip unpacks what
    # the installer holds under the NSIS folder names.
    with tempfile.TemporaryDirectory() as temp:
        unpack = subprocess.run(["7zz", "x", "-y", f"-o{temp}", os.path.join(dist, setup)], capture_output=True,
                                text=True)
        if unpack.returncode != 0:
            print(unpack.stdout + unpack.stderr)
        expect("setup: unpacked by 7-Zip", unpack.returncode, 0)
        files = {os.path.relpath(os.path.join(d, f), temp).replace(os.sep, "/")
                 for d, _, fs in os.walk(temp) for f in fs}
        bundles = sorted({f[:f.index("/VST3/KV_Tarvic.vst3/") + len("/VST3/KV_Tarvic.vst3/")]
                          for f in files if "/VST3/KV_Tarvic.vst3/" in f})
        expect("setup: one bundle in a VST3 folder", len(bundles), 1)
        if len(bundles) == 1:
            def read_file(name):
                with open(os.path.join(temp, name), "rb") as f:
                    return f.read()
            text = check_bundle("setup", files, read_file, bundles[0], "x86_64-win", "KV_Tarvic.vst3", version)
            expect("setup: moduleinfo.json the same as the Linux bundle's", text == deb_info, True)
            setup_bundle = {"KV_Tarvic.vst3/" + f[len(bundles[0]):]: read_file(f)
                            for f in files if f.startswith(bundles[0])}
            expect("setup: the bundle the same as the zip's", setup_bundle == zip_bundle, True)

    # The installer's own version information.
    pe = pefile.PE(os.path.join(dist, setup))
    expect("setup: machine", hex(pe.FILE_HEADER.Machine), hex(pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"]))
    tables, _ = version_strings(pe)
    strings = {k: v for table in tables.values() for k, v in table.items()}
    for key, wanted in [("ProductName", version_h("KV_PLUGIN_NAME")), ("CompanyName", version_h("KV_COMPANY_NAME")),
                        ("ProductVersion", version), ("FileVersion", version), ("OriginalFilename", setup)]:
        expect(f"setup: {key}", strings.get(key), wanted)

    if failures:
        print("\n".join(["FAILED:"] + failures))
        return 1
    print(f"release files in {dist}: all as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
