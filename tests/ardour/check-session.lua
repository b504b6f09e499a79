-- The TOLVEN plug-in in a real host, headless: a mono and a stereo track, each with a test tone
-- before the plug-in; the parameter view at start, after a program and after reopening; renders
-- of each track twice, and once more after reopening. Run by ardour-check.sh, which sets the
-- environment and compares the renders.
local format = os.getenv ("TOLVEN_CHECK_FORMAT")      -- "VST3" or "LV2"
local folder = os.getenv ("TOLVEN_CHECK_SESSION")
local renders = os.getenv ("TOLVEN_CHECK_RENDERS")
local exportPreset = os.getenv ("TOLVEN_CHECK_PRESET")
local lv2Uri = "https://tolven.orvane.invalid/plugins/tolven"

local function say (...)
	print (...)
	io.stdout:flush ()
end

local function newPlugin (s)
	if format == "VST3" then
		return ARDOUR.LuaAPI.new_plugin (s, "TOLVEN", ARDOUR.PluginType.VST3, "")
	end
	return ARDOUR.LuaAPI.new_plugin (s, lv2Uri, ARDOUR.PluginType.LV2, "")
end

-- The insert's control whose name ends in the parameter identifier (the VST3 names its
-- controls with a capital first letter, the LV2 with the property's URI).
local function control (insert, id)
	local automatable = insert:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local c = automatable:automation_control (parameter, false)
		local name = c:name ():lower ()
		if name == id:lower () or name:sub (-(#id + 1)) == ":" .. id:lower () then
			return c
		end
	end
	return nil
end

local viewed = { "tunerPitch", "inputGaindB", "isDelayOn", "isChorusOn", "reverbLevel" }

local function showView (s, when)
	for _, name in ipairs ({ "mono", "stereo" }) do
		local insert = s:route_by_name (name):nth_plugin (1)
		local text = ""
		for _, id in ipairs (viewed) do
			local c = control (insert, id)
			text = text .. string.format (" %s=%s", id, c and string.format ("%g", c:get_value ()) or "?")
		end
		say (string.format ("view %s, %s track:%s", when, name, text))
	end
end

local function render (s, name, label)
	for route in s:get_tracks ():iter () do
		route:mute_control ():set_value (route:name () == name and 0 or 1, PBD.GroupControlDisposition.NoGroup)
	end
	local export = s:simple_export ()
	export:set_folder (renders .. "/" .. format .. "-" .. name .. "-" .. label)
	export:set_range (0, 4 * 48000)
	if not export:set_preset (exportPreset) or not export:run_export () then
		say ("render failed: " .. name .. " " .. label)
		os.exit (1)
	end
	say ("rendered " .. name .. " " .. label)
end

AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (folder, "check", 48000)
assert (s, "no session")

for _, track in ipairs ({ { "mono", 1 }, { "stereo", 2 } }) do
	local list = s:new_audio_track (track[2], 2, nil, 1, track[1], ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local route = list:front ()
	route:add_processor_by_index (ARDOUR.LuaAPI.new_luaproc (s, "TOLVEN Check Tone", "tone"), 0, nil, true)
	local plugin = newPlugin (s)
	assert (not plugin:isnil (), "the plug-in does not load")
	route:add_processor_by_index (plugin, 1, nil, true)
	local insert = plugin:to_plugininsert ()
	say (string.format ("%s track: plug-in %d -> %d, natural %d %d", track[1],
		insert:input_streams ():n_audio (), insert:output_streams ():n_audio (),
		insert:natural_input_streams ():n_audio (), insert:natural_output_streams ():n_audio ()))
end
ARDOUR.LuaAPI.usleep (500000)
showView (s, "at start")

-- A host program: "Delay" switches the delay on; then the modulation and the reverb through the
-- insert's controls.
for _, name in ipairs ({ "mono", "stereo" }) do
	local insert = s:route_by_name (name):nth_plugin (1)
	local plugin = insert:to_plugininsert ():plugin (0)
	assert (plugin:load_preset (plugin:preset_by_label ("Delay")), "no program Delay")
end
ARDOUR.LuaAPI.usleep (500000)
showView (s, "after the program")
for _, name in ipairs ({ "mono", "stereo" }) do
	local insert = s:route_by_name (name):nth_plugin (1)
	for _, id in ipairs ({ "isChorusOn", "isPhaserOn", "isReverbOn" }) do
		control (insert, id):set_value (1, PBD.GroupControlDisposition.NoGroup)
	end
end
ARDOUR.LuaAPI.usleep (500000)

for _, name in ipairs ({ "mono", "stereo" }) do
	render (s, name, "1")
	render (s, name, "2")
end

s:save_state ("", false, false, false, false, false)
close_session ()
s = load_session (folder, "check")
assert (s, "the session does not reopen")
ARDOUR.LuaAPI.usleep (500000)
showView (s, "after reopening")
for _, name in ipairs ({ "mono", "stereo" }) do
	render (s, name, "reopened")
end
close_session ()
say ("done")
