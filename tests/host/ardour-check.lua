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

local OS_FACTOR, BYPASS, DRIVE = 11, 10, 1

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
close_session ()

say (failures == 0 and "ARDOUR CHECK PASSED" or ("ARDOUR CHECK FAILED: " .. failures))
os.exit (failures == 0 and 0 or 1)
