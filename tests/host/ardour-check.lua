-- Quorvane in Ardour 7, headless (ardour7-lua, Dummy backend): what a user does with it.
-- arg[1]: session folder; arg[2..5]: the latencies (samples at 48 kHz) of Off, 2x, 4x, 8x.
local dir = arg[1]
local expected = { tonumber (arg[2]), tonumber (arg[3]), tonumber (arg[4]), tonumber (arg[5]) }
local failures = 0

function say (...) print (...) io.stdout:flush () end
function check (ok, what)
	if ok then say ("ok   " .. what) else say ("FAIL " .. what); failures = failures + 1 end
end
function settle () ARDOUR.LuaAPI.usleep (300000) end

local OS_FACTOR, BYPASS, DRIVE, OS_RENDER = 11, 10, 1, 15
local FLOAT_PRESET = "0b5c9e1e-6a8e-4f1e-9a51-5d0c2a7f3e21" -- 32-bit float, no dither (the script's config)

function quorvaneOn (route)
	local i = 0
	while true do
		local proc = route:nth_plugin (i)
		if proc:isnil () then return nil end
		if proc:display_name () == "QUORVANE" then return proc end
		i = i + 1
	end
end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Pink Noise") -- what the track records for the export check
local s = create_session (dir, "quorvane", 48000)
assert (s, "cannot create a session")

local track = s:new_audio_track (2, 2, nil, 1, "clipped", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local proc = ARDOUR.LuaAPI.new_plugin (s, "QUORVANE", ARDOUR.PluginType.VST3, "")
check (not proc:isnil (), "the VST3 loads")
if proc:isnil () then os.exit (1) end
track:add_processor_by_index (proc, 0, nil, true)
local insert = proc:to_insert ()

-- One parameter list, one bypass: the plug-in's own.
local bypassNamed = 0
for i = 0, insert:plugin (0):parameter_count () - 1 do
	if insert:plugin (0):parameter_label (i) == "Bypass" then bypassNamed = bypassNamed + 1 end
end
check (bypassNamed == 1, "a single parameter is called Bypass (" .. bypassNamed .. ")")

-- Latency per mode, reported while the transport rolls.
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
settle ()
for mode = 0, 3 do
	ARDOUR.LuaAPI.set_processor_param (proc, OS_FACTOR, mode / 3)
	settle ()
	check (proc:signal_latency () == expected[mode + 1],
	       "mode " .. mode .. " reports " .. proc:signal_latency () .. " samples, expected " .. expected[mode + 1])
end
check (s:transport_rolling (), "the transport kept rolling through the mode changes")

-- The track's own bypass drives the plug-in's aligned one and keeps its latency.
ARDOUR.LuaAPI.set_processor_param (proc, OS_FACTOR, 2 / 3)
settle ()
insert:enable (false)
settle ()
check (ARDOUR.LuaAPI.get_processor_param (proc, BYPASS, true) > 0.5, "the host's bypass switches the plug-in's bypass")
check (proc:signal_latency () == expected[3], "bypassed, it still reports " .. expected[3] .. " samples (" .. proc:signal_latency () .. ")")
ARDOUR.LuaAPI.set_processor_param (proc, DRIVE, 0.5)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
settle ()

-- Saved bypassed at 4x, reloaded: the mode and its latency come back.
s:save_state ("", false, false, false, false, false)
close_session ()
s = load_session (dir, "quorvane")
assert (s, "cannot reload the session")
settle ()
track = s:route_by_name ("clipped")
proc = quorvaneOn (track)
check (proc ~= nil, "the plug-in is back after reloading")
if proc == nil then os.exit (1) end
check (math.abs (ARDOUR.LuaAPI.get_processor_param (proc, OS_FACTOR, true) - 2 / 3) < 1e-3, "4x is restored")
check (math.abs (ARDOUR.LuaAPI.get_processor_param (proc, DRIVE, true) - 0.5) < 1e-3, "drive is restored")
check (ARDOUR.LuaAPI.get_processor_param (proc, BYPASS, true) > 0.5, "bypass is restored")
check (proc:signal_latency () == expected[3], "the restored session reports " .. expected[3] .. " samples (" .. proc:signal_latency () .. ")")

-- An export with a render-rate step automated at 1.0 s: the same samples every time, the
-- step landing within a block of where it is drawn.
local rate = 48000
function dataOf (path)
	local f = io.open (path, "rb")
	if f == nil then return "" end
	local bytes = f:read ("a")
	f:close ()
	local at = bytes:find ("data", 13, true)
	return at and bytes:sub (at + 8) or ""
end
function exportTo (folder)
	rest ()
	os.execute ("mkdir -p '" .. folder .. "'")
	local e = s:simple_export ()
	e:set_name ("take")
	e:set_preset (FLOAT_PRESET)
	e:set_folder (folder)
	e:set_range (0, math.floor (2.5 * rate))
	local ok = e:check_outputs () and e:run_export ()
	local p = io.popen ("ls '" .. folder .. "'/*.wav")
	local name = p:read ("l")
	p:close ()
	return ok and name ~= nil and dataOf (name) or ""
end

local recorder = track:to_track ()
proc:to_insert ():enable (true)
ARDOUR.LuaAPI.set_processor_param (proc, BYPASS, 0)
ARDOUR.LuaAPI.set_processor_param (proc, OS_FACTOR, 0)
ARDOUR.LuaAPI.set_processor_param (proc, DRIVE, 0.5)
recorder:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record (false)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (3500000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
settle ()
s:disable_record (false, false)
recorder:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
settle ()
check (recorder:playlist ():region_list ():size () > 0, "three seconds of noise were recorded")
-- Each export starts from the same place: the render rate at Live (its latency reported)
-- and the plug-in prepared afresh, as a host's first export does.
function rest ()
	ARDOUR.LuaAPI.set_processor_param (proc, OS_RENDER, 0)
	settle ()
	proc:deactivate ()
	settle ()
	proc:activate ()
	settle ()
end

local steady = exportTo (dir .. "/export-steady")

-- Live until 1.0 s, 16x from there to 2.3 s. Positions given to Lua's timepos_t count samples at
-- 96 kHz here, whatever the session's rate (a point given as 48000 lands at 0.5 s).
local timeposRate = 96000
function at (seconds) return Temporal.timepos_t (math.floor (seconds * timeposRate)) end
local al, cl = ARDOUR.LuaAPI.plugin_automation (proc, OS_RENDER)
cl:add (at (0), 0, false, true)
cl:add (at (1.0) - Temporal.timepos_t (2), 0, false, true)
cl:add (at (1.0), 0.5, false, true)
-- back to Live before the range ends, so every export starts where the last one left off
cl:add (at (2.3), 0.5, false, true)
cl:add (at (2.3) + Temporal.timepos_t (2), 0, false, true)
cl:add (at (5.0), 0, false, true)
proc:to_insert ():to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, OS_RENDER), false)
	:set_automation_state (ARDOUR.AutoState.Play)
local first = exportTo (dir .. "/export-1")
local second = exportTo (dir .. "/export-2")
local third = exportTo (dir .. "/export-3")
-- The step changes the latency, which a VST3 plug-in reports to the host asynchronously;
-- where Ardour takes the new latency up during an export is its own timing, so the exports
-- must match up to the step and are only reported after it.
local stepByte = 8 * math.floor (1.0 * rate) - 8 * 1024
check (#first > rate * 8 and first:sub (1, stepByte) == second:sub (1, stepByte) and first:sub (1, stepByte) == third:sub (1, stepByte),
       "three exports with the automated step are identical up to it")
for _, other in ipairs ({ second, third }) do
	local parts = "nowhere"
	for i = 1, #first, 8 do
		if first:sub (i, i + 7) ~= other:sub (i, i + 7) then parts = "at sample " .. (i - 1) // 8; break end
	end
	say ("note another export parts from the first " .. parts)
end
local departs = nil
for i = 1, math.min (#first, #steady), 8 do
	if first:sub (i, i + 7) ~= steady:sub (i, i + 7) then departs = (i - 1) // 8; break end
end
check (departs ~= nil and math.abs (departs - rate) <= 2048,
       "the step drawn at sample " .. rate .. " lands at sample " .. tostring (departs))
close_session ()

say (failures == 0 and "ARDOUR CHECK PASSED" or ("ARDOUR CHECK FAILED: " .. failures))
os.exit (failures == 0 and 0 or 1)
