#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets whose inputs have a format of
their own (fuzz_audio, fuzz_processor_params, fuzz_vstpreset) or are XML
(fuzz_uidesc), one file per scenario, into
fuzz/corpus/<target>/. The formats are described at the top of each target's
source. The state-stream targets' seeds are plain 44-byte records, committed
as they are, and the records with True Peak's extension after them, which this
script writes beside those.

    fuzz/make_seeds.py            (rewrites fuzz/corpus/audio, processor_params, uidesc and vstpreset,
                                   and the true_peak_* seeds of controller_state and processor_state)
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# The table of special values in fuzzhost.h, by index.
NAN, NEG_NAN, INF, NEG_INF, DBL_MAX, NEG_DBL_MAX, DBL_MIN, DENORMAL, NEG_ZERO = range(9)
LEVELS = [0.0, 1e-30, 1e-5, 0.1, 0.5, 0.99, 1.0, 1.5, 2.0, 10.0, 1e3, 1e10, 3e38, 1e300]
RELEASE, CEILING, GAIN, KNEE, LOOK_AHEAD, BYPASS = range(6)  # parameter indexes of fuzz_audio


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def i32(v):
    return struct.pack("<i", v)


def f64(v):
    return struct.pack("<d", v)


def special(index):
    return u8(0) + u8(index)


def raw(value):
    return u8(1) + f64(value)


def unit(value):
    """A value within 0..1 (u16 steps)."""
    return u8(2) + u16(round(value * 65535))


# ---------------------------------------------------------------------------
# fuzz_audio


def audio_header(rate=0, setup64=False, other_size=False, in_place=False, channels=None, declared=None):
    flags = (1 if setup64 else 0) | (2 if other_size else 0) | (4 if in_place else 0)
    flags |= (8 if channels else 0) | (16 if declared else 0)
    out = u8(rate) + u8(flags)
    if channels:
        out += u8(channels[0]) + u8(channels[1])
    if declared:
        out += u16(declared - 1)
    return out


def generator(kind, level=None, value=None, step=40, seed=1):
    """kind: 0 sine, 1 constant, 2 noise, 3 raw. level: index into LEVELS; value: an
    encoded value instead."""
    out = u8(kind)
    out += u8(level) if value is None else u8(200) + value
    return out + u8(step) + u32(seed)


def block(samples, changes=(), silence=None, generators=None):
    out = u16(samples - 1)
    out += u8(len(changes))
    for param, points in changes:
        out += u8(param) + u8(len(points) - 1)
        for offset, value in points:
            out += u16(offset) + value
    flags = 0
    if silence:
        flags |= 1 | ((silence & 3) << 1)
    if generators:
        flags |= 8
    out += u8(flags)
    if generators:
        out += generators[0] + generators[1]
    return out


def loud(level=8, step=40):
    return (generator(0, level, step=step), generator(0, level, step=step + 3))


def audio_seeds():
    seeds = {}
    seeds["loud_sine_64"] = audio_header(setup64=True) + block(512, generators=loud()) + block(512) * 7
    seeds["loud_sine_32"] = audio_header(rate=1) + block(480, generators=loud()) + block(480) * 7
    seeds["nan_burst"] = (audio_header() + block(441, generators=loud()) + block(441) * 3 +
                          block(441, generators=(generator(1, value=special(NAN)),) * 2) +
                          block(441, generators=loud()) + block(441) * 6)
    seeds["inf_left_only"] = (audio_header(setup64=True) + block(256, generators=loud()) +
                              block(64, generators=(generator(1, value=special(INF)), generator(0, 8))) +
                              block(256, generators=loud()) + block(256) * 4)
    seeds["every_small_block"] = audio_header(setup64=True) + block(1, generators=loud()) + b"".join(
        block(n) for n in range(2, 90))
    seeds["long_blocks"] = (audio_header(rate=3, setup64=True) + block(4096, generators=(generator(2, 9),) * 2) +
                            block(4096) * 4)
    seeds["settings_change"] = (
        audio_header(setup64=True) + block(512, generators=loud()) +
        block(512, [(CEILING, [(0, unit(1.0))]), (GAIN, [(0, unit(0.75))])]) + block(512) +
        block(512, [(CEILING, [(0, unit(0.0))]), (LOOK_AHEAD, [(0, unit(1.0))])]) + block(512) * 2 +
        block(512, [(KNEE, [(0, unit(1.0))]), (RELEASE, [(0, unit(0.0))])]) + block(512) +
        block(512, [(KNEE, [(0, unit(0.0))]), (CEILING, [(0, special(NAN))])]) +
        block(512, [(CEILING, [(0, raw(5.0))]), (GAIN, [(3, raw(-3.0)), (100, special(INF))])]) +
        block(512, [(CEILING, [(0, unit(0.5))]), (GAIN, [(0, unit(0.5))])]) + block(512) * 3)
    seeds["bypass_and_silence"] = (
        audio_header() + block(300, generators=loud()) + block(300, [(BYPASS, [(0, unit(1.0))])]) +
        block(300) + block(300, [(BYPASS, [(0, unit(0.0))])]) + block(300, silence=1) + block(300, silence=3) +
        block(300) * 3)
    seeds["other_size_in_place"] = (audio_header(setup64=True, other_size=True, in_place=True) +
                                    block(1000, generators=loud(9)) + block(1000) * 4)
    seeds["six_channels"] = audio_header(channels=(6, 6)) + block(700, generators=loud()) + block(700) * 3
    seeds["one_in_two_out"] = audio_header(setup64=True, channels=(1, 2)) + block(700, generators=loud()) + block(700)
    seeds["extreme_finite_32"] = (audio_header() + block(512, generators=(generator(1, 12),) * 2) +
                                  block(512, generators=loud()) + block(512) * 3)
    seeds["extreme_finite_64"] = (audio_header(setup64=True) + block(512, generators=(generator(0, 13),) * 2) +
                                  block(512, generators=(generator(1, value=special(DBL_MAX)),) * 2) +
                                  block(512, generators=loud()) + block(512) * 3)
    raw_samples = b"".join(f64(v) for v in [0.5, -0.5, 4.9e-324, -0.0, 1e-310, 2.0, float("nan"), 1.0] * 4)
    seeds["raw_samples"] = (audio_header(setup64=True) + block(16, generators=(generator(3, 0),) * 2) +
                            raw_samples)
    seeds["small_declared_maximum"] = (audio_header(rate=2, setup64=True, declared=64) +
                                       block(3000, generators=loud()) + block(64) + block(4096))
    seeds["quiet"] = audio_header(rate=4) + block(800, generators=(generator(0, 1), generator(2, 2))) + block(800) * 3
    return seeds


# ---------------------------------------------------------------------------
# fuzz_processor_params

ID_TABLE = [0, 1, 2, 3, 4, 10, 5, 6, 7, 8, 9, 11, 0x7FFFFFFF, 0xFFFFFFFF, 12]


def params_header(sample64=False, rate48=False, out_capacity=6, no_out=False):
    return u8((1 if sample64 else 0) | (2 if rate48 else 0) | ((out_capacity % 7) << 2) | (32 if no_out else 0))


def queue(param_id, points, absent=False, count=None):
    """points: (offset, encoded value); count: None (the truth), "more", "zero" or an int."""
    out = u8(ID_TABLE.index(param_id)) if param_id in ID_TABLE else u8(255) + u32(param_id)
    out += u8((len(points) << 4) | (0 if absent else 1))
    for offset, value in points:
        out += i32(offset) + value
    if count is None:
        out += u8(3)
    elif count == "more":
        out += u8(1)
    elif count == "zero":
        out += u8(2)
    else:
        out += u8(0) + i32(count)
    return out


def params_block(queues, buses=True, changes=True, samples=32):
    out = u8(len(queues)) + b"".join(queues)
    return out + u8((1 if buses else 0) | (4 if changes else 0)) + u8(samples)


def params_seeds():
    seeds = {}
    six = [queue(0, [(0, unit(1.0))]), queue(1, [(0, unit(0.0))]), queue(2, [(0, unit(0.25))]),
           queue(3, [(0, unit(1.0))]), queue(4, [(0, unit(1.0))]), queue(10, [(0, unit(0.0))])]
    seeds["all_six"] = params_header(sample64=True) + params_block(six) + params_block([])
    seeds["last_point_wins"] = params_header() + params_block(
        [queue(2, [(0, unit(0.2)), (100, unit(0.7))]), queue(3, [(0, unit(1.0)), (5, unit(0.7))])])
    seeds["lying_counts"] = params_header(rate48=True) + params_block([
        queue(0, [(0, unit(0.9))], count="more"),
        queue(1, [(0, unit(0.1)), (1, unit(0.2))], count="zero"),
        queue(2, [(0, unit(0.3))], count=-5),
        queue(10, [], count=0x7FFFFFFF),
    ])
    seeds["not_numbers"] = params_header(sample64=True) + params_block(
        [queue(i, [(0, special(NAN))]) for i in (0, 1, 2, 3, 4, 10)]) + params_block(
        [queue(i, [(0, special(INF))]) for i in (0, 1, 2, 3, 4, 10)]) + params_block(
        [queue(i, [(0, special(NEG_INF))]) for i in (0, 1, 2, 3, 4, 10)]) + params_block(
        [queue(i, [(0, raw(1e300))]) for i in (0, 1, 2, 3, 4, 10)]) + params_block(six)
    seeds["ignored_ids"] = params_header() + params_block(
        [queue(i, [(0, unit(1.0))]) for i in (5, 6, 7, 8, 9, 12, 0x7FFFFFFF, 0xFFFFFFFF, 12345)])
    seeds["true_peak"] = params_header(sample64=True) + params_block(
        six + [queue(11, [(0, unit(1.0))])]) + params_block([queue(11, [(0, unit(0.5))])]) + params_block(
        [queue(11, [(0, raw(0.5000000000000001)), (3, special(NAN))], count="more")])
    seeds["same_id_thrice"] = params_header() + params_block(
        [queue(2, [(0, unit(0.1))]), queue(2, [(0, unit(0.2))]), queue(2, [(7, unit(0.3))], absent=True)])
    seeds["no_buses_no_changes"] = (params_header(no_out=True) + params_block(six, buses=False) +
                                    params_block(six, changes=False) + params_block([], samples=0))
    seeds["full_output_queues"] = params_header(out_capacity=1) + params_block(six) + params_block([], samples=32) * 3
    seeds["odd_offsets"] = params_header() + params_block(
        [queue(0, [(-1, unit(0.5)), (0x7FFFFFFF, unit(0.6)), (-0x80000000, unit(0.7))])])
    seeds["switch_edges"] = params_header() + params_block([
        queue(3, [(0, raw(0.99))]), queue(4, [(0, unit(0.5))]), queue(10, [(0, raw(0.5000000000000001))])
    ]) + params_block([queue(3, [(0, raw(-2147483648.0))]), queue(3, [(0, raw(2147483648.0))])])
    return seeds


# ---------------------------------------------------------------------------
# fuzz_uidesc (the shipped resource/plug.uidesc joins these at run time: scripts/fuzz.sh)


def uidesc(body):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<vstgui-ui-description version="1">' + body +
            "</vstgui-ui-description>\n").encode()


def uidesc_seeds():
    seeds = {}
    resources = """
<bitmaps><bitmap name="knob" path="knob.png"/><bitmap name="knob#2x" path="knob_2x.png"/>
<bitmap name="lamp" path="lamp_over.png"/><bitmap name="gone" path="nosuchfile.png"/></bitmaps>
<fonts><font name="big" font-name="DejaVu Sans" size="18" bold="true" italic="true"/>
<font name="none" font-name="No Such Family" size="0"/></fonts>
<colors><color name="accent" rgba="#35c2d6ff"/><color name="half" rgb="#102030"/><color name="bad" rgba="#zz"/></colors>
<control-tags><control-tag name="Gain" tag="2"/><control-tag name="Meter" tag="5"/><control-tag name="Big" tag="99999999999"/></control-tags>
"""
    seeds["every_class"] = uidesc(resources + """
<template name="view" class="CViewContainer" origin="0, 0" size="250, 250" background-color="accent">
  <view class="CTextLabel" origin="10, 10" size="100, 20" title="Hello" font="big" font-color="#ff0000" text-alignment="right" style-round-rect="true" round-rect-radius="4"/>
  <view class="CKnob" origin="10, 40" size="60, 60" control-tag="Gain" bitmap="knob" corona-color="accent" angle-start="135" angle-range="270" min-value="-1" max-value="1" default-value="0.5" wheel-inc-value="0.1" zoom-factor="1.5" corona-drawing="true" circle-drawing="true"/>
  <view class="CParamDisplay" origin="10, 110" size="80, 20" control-tag="Gain" value-precision="3" font="~ NormalFont" back-color="half" frame-color="#fff" text-inset="2, 2"/>
  <view class="CTextEdit" origin="10, 70" size="60, 20" control-tag="Gain" font="big" text-alignment="left" min-value="-5" max-value="5"/>
  <view class="CVuMeter" origin="100, 40" size="10, 90" num-led="20" control-tag="Meter" orientation="vertical" bitmap="knob" off-bitmap="lamp" decrease-step-value="0.1"/>
  <view class="CLamp" origin="120, 40" size="10, 10" bitmap="lamp" control-tag="Meter"/>
  <view class="COnOffButton" origin="140, 40" size="30, 20" value="1" title="On" bitmap="gone"/>
  <view class="CView" origin="0, 0" size="1, 1" visible="false" opacity="0.5" mouse-enabled="false" transparent="true"/>
  <view class="CGainReductionMeter" origin="180, 40" size="10, 80" range="20" num-led="40" on-color="accent" off-color="half" input-level-tag="Meter" output-level-tag="Meter" gain-tag="Gain" bypass-tag="Big" level-range="-60, 0" gain-range="-20, 20"/>
  <view class="CGainReductionReadout" origin="180, 130" size="60, 16" font="big" font-color="accent" hold-time="3" input-level-tag="Meter" output-level-tag="Gain"/>
  <view class="CLevelHistory" origin="10, 140" size="160, 60" seconds="2" display-range="-36, 12" grid-step="6" scale-width="24" font="big" back-color="#000" drive-color="half" ceiling-tag="Gain" ceiling-range="-12, 0" input-level-tag="Meter"/>
</template>""")
    seeds["nested_and_sub_controllers"] = uidesc(resources + """
<template name="view" class="CViewContainer" size="200, 200">
  <view class="CViewContainer" origin="10, 10" size="180, 180" sub-controller="AboutController">
    <view class="CViewContainer" origin="5, 5" size="100, 100" sub-controller="Other">
      <view class="CTextLabel" origin="1, 1" size="50, 10" title="deep" custom-view-name="Custom"/>
      <view class="CKnob" origin="1, 20" size="20, 20" control-tag="Gain"/>
    </view>
  </view>
</template>
<template name="second" class="CView" size="10, 10"/>
<template name="view" size="5, 5"/>""")
    seeds["odd_values"] = uidesc(resources + """
<template name="view" class="CViewContainer" origin="-5, -5" size="16384, 16384">
  <view class="CKnob" origin="1e308, nan" size="-10, 1e9" min-value="1" max-value="1" angle-range="inf" zoom-factor="0"/>
  <view class="CVuMeter" size="10, 10" num-led="-3"/>
  <view class="CVuMeter" size="10, 10" num-led="100000000"/>
  <view class="CTextLabel" size="10, 10" font-color="#" title="&#x1F600;&#0;" text-inset="x"/>
  <view class="CLevelHistory" size="100, 50" seconds="1e-300" display-range="-1000, 1000" grid-step="1e-9" scale-width="1e9"/>
  <view class="CLevelHistory" size="16384, 10" seconds="1e300" display-range="1e17, 1e17" scale-width="-3" level-range="-1e308, 1e308"/>
  <view class="CGainReductionMeter" size="10, 10" range="1e300" num-led="5000" level-range="1e300, -1e300"/>
  <view class="CGainReductionReadout" size="10, 10" hold-time="-1" gain-range="-1e308, 1e308"/>
  <view class="NoSuchClass" size="10, 10"/>
  <view size="10, 10"/>
</template>""")
    seeds["malformed"] = uidesc("<template name='view' class='CViewContainer' size='10, 10'><view class='CKnob'")
    seeds["other_root"] = b'<?xml version="1.0"?><something-else><template name="view"/></something-else>'
    seeds["entities"] = (b'<?xml version="1.0"?><!DOCTYPE d [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>'
                         b'<vstgui-ui-description version="1"><template name="&b;" size="10, 10"/></vstgui-ui-description>')
    seeds["empty"] = b""
    return seeds


# ---------------------------------------------------------------------------
# fuzz_vstpreset: .vstpreset files as hosts write them (see tools/preset/vstpreset.h)

KV_TARVIC_CLASS = b"72A7DA3A014844A892094317BEC17ADE"
DEFAULT_STATE = bytes(8) + struct.pack("<ddd", 0.5, 0.5, 0.5) + bytes(12)


def vstpreset(chunks, class_id=KV_TARVIC_CLASS, version=1, list_offset=None, count=None, entries=None):
    """chunks: (id, data) in file order; entries: (id, offset, size) to list instead."""
    data = b""
    listed = []
    for chunk_id, body in chunks:
        listed.append((chunk_id, 48 + len(data), len(body)))
        data += body
    offset = 48 + len(data) if list_offset is None else list_offset
    listed = listed if entries is None else entries
    out = b"VST3" + i32(version) + class_id + struct.pack("<q", offset) + data
    out += b"List" + i32(len(listed) if count is None else count)
    for chunk_id, at, size in listed:
        out += chunk_id + struct.pack("<qq", at, size)
    return out


def vstpreset_seeds():
    info = b'<?xml version="1.0" encoding="utf-8"?><MetaInfo><Attr id="MediaType" value="VstPreset" type="string"/></MetaInfo>'
    seeds = {}
    seeds["default"] = vstpreset([(b"Comp", DEFAULT_STATE)])
    seeds["true_peak_state"] = vstpreset([(b"Comp", DEFAULT_STATE + true_peak_extension())])
    seeds["with_controller_and_info"] = vstpreset([(b"Info", info), (b"Comp", DEFAULT_STATE), (b"Cont", b"")])
    described = (b'<?xml version="1.0" encoding="utf-8"?>\n<MetaInfo>\n'
                 b'\t<Attr id="Name" value="Soft &amp; Loud" type="string"/>\n'
                 b"\t<Attr type='string' value='caf&#233; &#x2013; &lt;b&gt; &nope;' id = 'Comment'/>\n</MetaInfo>\n")
    seeds["described"] = vstpreset([(b"Comp", DEFAULT_STATE), (b"Info", described)])
    seeds["lower_case_class"] = vstpreset([(b"Comp", DEFAULT_STATE)], class_id=KV_TARVIC_CLASS.lower())
    seeds["other_class"] = vstpreset([(b"Comp", b"\x01" * 100)], class_id=b"0123456789ABCDEF0123456789ABCDEF")
    seeds["short_state"] = vstpreset([(b"Comp", DEFAULT_STATE[:43])])
    seeds["no_component"] = vstpreset([(b"Cont", DEFAULT_STATE)])
    seeds["chunk_beyond_end"] = vstpreset([(b"Comp", DEFAULT_STATE)], entries=[(b"Comp", 48, 1 << 40)])
    seeds["negative_offset"] = vstpreset([(b"Comp", DEFAULT_STATE)], entries=[(b"Comp", -8, 44)])
    seeds["state_in_header"] = vstpreset([(b"Comp", DEFAULT_STATE)], entries=[(b"Comp", 0, 101)])
    seeds["list_beyond_end"] = vstpreset([(b"Comp", DEFAULT_STATE)], list_offset=1 << 33)
    seeds["list_in_header"] = vstpreset([(b"Comp", DEFAULT_STATE)], list_offset=8)
    seeds["too_many_entries"] = vstpreset([(b"Comp", DEFAULT_STATE)], count=0x7FFFFFFF)
    seeds["truncated"] = vstpreset([(b"Comp", DEFAULT_STATE)])[:60]
    seeds["not_a_preset"] = b"RIFF\x24\x00\x00\x00WAVEfmt "
    return seeds


# ---------------------------------------------------------------------------
# fuzz_controller_state and fuzz_processor_state: True Peak's extension after the 44 bytes
# (tag "kvTP", version, value), whole, cut short and damaged.


def true_peak_extension(version=1, value=1, tag=b"kvTP"):
    return tag + i32(version) + i32(value)


def state_extension_seeds():
    example = bytes(8) + struct.pack("<ddd", 1.0, 0.0, 0.25) + i32(1) + i32(1) + i32(0)
    return {
        "true_peak_on": example + true_peak_extension(),
        "true_peak_off_written": example + true_peak_extension(value=0),
        "true_peak_later_version": example + true_peak_extension(version=3),
        "true_peak_cut_short": example + true_peak_extension()[:7],
        "true_peak_other_tag": example + true_peak_extension(tag=b"kvTQ"),
        "true_peak_bad_value": example + true_peak_extension(value=2),
        "true_peak_then_more": example + true_peak_extension() + b"\x01\x02\x03",
    }


def add(target, seeds):
    """Writes the seeds into the target's folder beside the files already there."""
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{target}: {len(seeds)} seeds added")


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"{target}: {len(seeds)} seeds")


if __name__ == "__main__":
    write("audio", audio_seeds())
    write("processor_params", params_seeds())
    write("uidesc", uidesc_seeds())
    write("vstpreset", vstpreset_seeds())
    add("controller_state", state_extension_seeds())
    add("processor_state", state_extension_seeds())
