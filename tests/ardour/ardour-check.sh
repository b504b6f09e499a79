#!/bin/sh
# The plug-ins in Ardour 7.3, headless (a manual check; see docs/ardour-check.md):
#   tests/ardour/ardour-check.sh <build folder> [VST3|LV2 ...]
# Run it inside a private network namespace: every instance binds the OSC port.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
shift
formats=${*:-VST3 LV2}
artefacts="$build/TOLVEN_artefacts/RelWithDebInfo"

home=$(mktemp -d "${TMPDIR:-/tmp}/tolven-ardour-check.XXXXXX")
trap 'rm -rf "$home"' EXIT INT TERM
renders="$home/renders"
mkdir -p "$home/.vst3" "$home/.lv2" "$home/.config/ardour7/export" "$home/.config/ardour7/scripts" "$renders"
ln -s "$artefacts/VST3/TOLVEN.vst3" "$home/.vst3/"
ln -s "$artefacts/LV2/TOLVEN.lv2" "$home/.lv2/"
cp "$here/check-tone.lua" "$home/.config/ardour7/scripts/"

# Renders: 32-bit float WAV at the session rate, no dither, no normalising.
format_id=0f1e7c52-6a1e-4f4b-9d35-2b1f8e0c4a11
preset_id=3b8e5f0a-1c2d-4e6f-8a9b-0c1d2e3f4a5b
cat > "$home/.config/ardour7/export/tolven-check.format" <<FORMAT
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="TOLVEN check" id="$format_id" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="1"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></Start>
      <End><Trim enabled="false"/><Add enabled="false"><Duration format="Timecode" hours="0" minutes="0" seconds="0" frames="0"/></Add></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
FORMAT
cat > "$home/.config/ardour7/export/tolven-check.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset_id" name="TOLVEN check">
  <ExportFormat id="$format_id"/>
  <ExportFilename>
    <Folder relative="true" path="/export"/>
    <Field name="label" enabled="true"/>
    <Field name="session" enabled="false"/>
    <Field name="revision" enabled="false"/>
    <Field name="time" enabled="false" value="T_None"/>
    <Field name="date" enabled="false" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

# ardour7-lua reads the VST3 scan cache and never scans by itself.
env -u DISPLAY HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$home/.vst3/TOLVEN.vst3" > /dev/null

for format in $formats; do
    # Ardour's export now and then crashes in its own code: a run that does not finish is repeated.
    for attempt in 1 2 3; do
        rm -rf "$home/session-$format" "$renders/$format-"*
        if env -u DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" TOLVEN_CHECK_FORMAT="$format" \
           TOLVEN_CHECK_SESSION="$home/session-$format" TOLVEN_CHECK_RENDERS="$renders" TOLVEN_CHECK_PRESET="$preset_id" \
           timeout 600 ardour7-lua "$here/check-session.lua" > "$home/$format.log" 2>&1 \
           && grep -q '^done$' "$home/$format.log"; then
            break
        fi
        echo "$format: attempt $attempt did not finish" >&2
        tail -n 5 "$home/$format.log" >&2
        [ "$attempt" -lt 3 ] || exit 1
    done
    echo "== $format"
    grep -E '^(mono|stereo) track|^view ' "$home/$format.log"
done
echo "== renders"
/usr/bin/python3 "$here/compare-renders.py" "$renders"
