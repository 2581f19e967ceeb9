-- Builds and reopens the Ardour session that check-session.sh exports; run by ardour7-lua.
--
--     ardour7-lua session.lua create SETTINGS.lua SESSION_DIR NAME
--     ardour7-lua session.lua reopen SETTINGS.lua SESSION_DIR NAME
--
-- SETTINGS.lua is written by `session_check.py settings`, which holds the values set,
-- the automation and the region length in one place for both sides of the check.
--
-- "create" makes a 48 kHz session at 110 bpm with one track per plug-in format, both
-- playing the same stereo region (silent here: the shell script writes the test tone into
-- its files afterwards, because ardour-lua has no import call; the editor's do_import
-- exists only in the GUI). Tarvel goes on each track as the first processor and gets two
-- parameters set and one automated. (The shell script also redraws the Volume curve in
-- the saved plug-in states before "reopen": see session_check.py curve.)
--
-- One more track plays the same region through a VST3 Tarvel whose loop the notes of a MIDI
-- track restart (Trigger MIDI; the LV2 takes no MIDI). An audio track carries no MIDI, so
-- this Tarvel gets a sidechain input with a MIDI port, as the Pin Connections window's
-- "add sidechain input" makes it, fed from the MIDI track's output; the sidechain's MIDI is
-- then wired to the plug-in's MIDI input pin, which Ardour leaves unconnected by itself.
-- An empty MIDI region comes from bouncing the still empty MIDI track; the notes go into
-- its model.
--
-- "reopen" loads the saved session in a fresh process, as a user reopening a project
-- would, reports what the host sees, saves the session again (so the LV2 instance writes
-- the state it now holds) and saves one snapshot per Tarvel track with the others muted
-- (the MIDI track always plays), for the exports.
--
-- Everything the shell script checks is printed as tab-separated lines:
--     VALUE  <stage> <format> <parameter> <value>   stage: insert, reopen
--     MIDIPIN <format> <buffer>                     after reopening: the MIDI stream the
--                                                   plug-in's MIDI input pin takes (-1: none)
--     AUTO   <format> <state> <beat> <value> ...    the automation list after reopening
--     TEMPO  <quarter notes per minute>
-- Anything going wrong raises a Lua error, which makes ardour7-lua exit non-zero.

local mode, session_dir, session_name = arg[1], arg[3], arg[4]
local settings = dofile(arg[2])

local PARAMETERS = {
	"Envelope length", "Delay time factor", "Delay feedback", "Delay lowcut frequency",
	"Delay lowcut resonance", "Delay highcut frequency", "Delay highcut resonance",
	"Highcut resonance", "Highcut range", "Lowcut resonance", "Lowcut range",
	"Glitch range", "Volume range",
}

local SET = settings.set
local AUTOMATED = settings.automated
local AUTOMATION = settings.automation

local LV2_URI = "https://dunmarrow.com/plugins/tarvel"
local FORMATS = {
	{ label = "VST3", track = "Tarvel VST3", type = ARDOUR.PluginType.VST3 },
	{ label = "LV2", track = "Tarvel LV2", type = ARDOUR.PluginType.LV2 },
	{ label = "VST3-MIDI", track = "Tarvel VST3 MIDI", type = ARDOUR.PluginType.VST3, triggered = true },
}
local NOTES_TRACK = "Notes"
local MIDI = ARDOUR.DataType("midi")
-- ChanMapping:get's answer for a pin wired to nothing.
local UNMAPPED = 4294967295

local function emit(...)
	print(table.concat({ ... }, "\t"))
end

-- The host-side control of a parameter: a plug-in parameter for VST3, an LV2 patch
-- property (named "property-<URI>") for LV2, where JUCE exposes parameters as
-- lv2:Parameter objects rather than control ports.
local function control(proc, name)
	local property = "property-" .. LV2_URI .. ":" .. (name:gsub(" ", "_20"))
	local a = proc:to_automatable()
	for p in a:all_automatable_params():iter() do
		local c = a:automation_control(p, false)
		if not c:isnil() and (c:name() == name or c:name() == property) then
			return c
		end
	end
	error(string.format("no host control for %q on %s", name, proc:name()))
end

local function tarvel_on(route)
	local proc = route:nth_plugin(0)
	if proc:isnil() or proc:name() ~= "Tarvel" then
		error("no Tarvel plug-in on track " .. route:name())
	end
	return proc
end

-- Feeds the MIDI track's output to Tarvel's MIDI input through a sidechain on its insert.
local function connect_notes(route, proc, notes)
	assert(route:add_sidechain(proc), "could not add a sidechain to Tarvel on " .. route:name())
	local insert = proc:to_plugininsert()
	local sidechain = insert:sidechain_input()
	assert(sidechain:add_port("", nil, MIDI) == 0, "could not add a MIDI port to the sidechain")
	assert(notes:output():midi(0):connect(sidechain:midi(0):name()) == 0,
		"could not connect the MIDI track to the sidechain of " .. route:name())
	-- The insert's MIDI streams: the track brings none, so the sidechain's port is the first.
	local map = insert:input_map(0)
	map:set(MIDI, 0, 0)
	insert:set_input_map(0, map)
end

local function midi_pin(proc)
	local buffer = proc:to_plugininsert():input_map(0):get(MIDI, 0)
	return buffer == UNMAPPED and -1 or buffer
end

local function report_values(stage, label, proc)
	for _, name in ipairs(PARAMETERS) do
		emit("VALUE", stage, label, name, string.format("%.9g", control(proc, name):get_value()))
	end
end

local function start_engine()
	AudioEngine:set_backend("None (Dummy)", "", "")
	AudioEngine:set_device_name("Silence")
end

local function beats(b)
	return Temporal.timepos_t.from_ticks(math.floor(b * Temporal.ticks_per_beat + 0.5))
end

if mode == "create" then
	local frames = settings.frames
	start_engine()
	assert(create_session(session_dir, session_name, 48000), "could not create the session")

	local tm = Temporal.TempoMap.fetch_writable()
	tm:set_tempo(Temporal.Tempo(110, 110, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(tm)

	local tracks = {}
	for i, f in ipairs(FORMATS) do
		local list = Session:new_audio_track(2, 2, nil, 1, f.track,
			ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
		assert(list:size() == 1, "could not add track " .. f.track)
		tracks[i] = list:front()
	end
	local one_port = ARDOUR.ChanCount(MIDI, 1)
	local list = Session:new_midi_track(one_port, one_port, false, ARDOUR.PluginInfo(), nil, nil, 1,
		NOTES_TRACK, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	assert(list:size() == 1, "could not add the MIDI track")
	local notes = list:front()

	-- A stereo region of FRAMES samples, bounced from the still empty first track: the
	-- session then holds two mono sources and a region exactly as an import makes them.
	local itt = ARDOUR.InterThreadInfo()
	local region = tracks[1]:bounce_range(0, frames, itt, ARDOUR.LuaAPI.nil_proc(), false, "tone")
	assert(not region:isnil(), "bouncing the placeholder region failed")
	local midi_region = notes:bounce_range(0, frames, itt, ARDOUR.LuaAPI.nil_proc(), false, "notes")
	assert(not midi_region:isnil() and not midi_region:to_midiregion():isnil(),
		"bouncing the empty MIDI region failed")
	-- Added under Ardour's "insert region" operation, the one that makes the session range
	-- (the span ardour7-export renders) grow to cover a new region. Fades off: the default
	-- 64-sample fades would shape the region's first and last samples, which the offline
	-- render would then not hear.
	Session:begin_reversible_command("insert region")
	for _, t in ipairs(tracks) do
		local r = ARDOUR.RegionFactory.clone_region(region, true, false)
		r:to_audioregion():set_fade_in_active(false)
		r:to_audioregion():set_fade_out_active(false)
		t:playlist():add_region(r, Temporal.timepos_t(0), 1, false)
	end
	notes:playlist():add_region(midi_region, Temporal.timepos_t(0), 1, false)
	Session:commit_reversible_command(nil)

	-- Note-ons on whole samples, each held for settings.note_frames: the region starts at
	-- 0, so a note's place in the region is its place in the song, in quarter notes.
	local map = Temporal.TempoMap.read()
	local model = midi_region:to_midiregion():midi_source(0):model()
	local command = model:new_note_diff_command("add notes")
	for _, at in ipairs(settings.notes) do
		local from = map:quarters_at(Temporal.timepos_t(at))
		local to = map:quarters_at(Temporal.timepos_t(at + settings.note_frames))
		command:add(ARDOUR.LuaAPI.new_noteptr(0, from, to - from, 60, 100))
	end
	model:apply_command(Session, command)

	for i, f in ipairs(FORMATS) do
		local proc = ARDOUR.LuaAPI.new_plugin(Session, "Tarvel", f.type, "")
		assert(not proc:isnil(), "Ardour does not know Tarvel as " .. f.label)
		assert(tracks[i]:add_processor_by_index(proc, 0, nil, true) == 0,
			"could not insert Tarvel " .. f.label)
	end
	-- Let the engine run a few cycles: a plug-in may report its values from its first
	-- blocks, and that is what the host should be showing by now.
	sleep(1)

	for i, f in ipairs(FORMATS) do
		local proc = tarvel_on(tracks[i])
		if f.triggered then
			for name, value in pairs(settings.triggered) do
				control(proc, name):set_value(value, PBD.GroupControlDisposition.NoGroup)
			end
			connect_notes(tracks[i], proc, notes)
		else
			report_values("insert", f.label, proc)
			for name, value in pairs(SET) do
				control(proc, name):set_value(value, PBD.GroupControlDisposition.NoGroup)
			end
			local c = control(proc, AUTOMATED)
			local points = c:to_ctrl():list()
			points:clear_list()
			for _, point in ipairs(AUTOMATION) do
				points:add(beats(point[1]), point[2], false, false)
			end
			c:set_automation_state(ARDOUR.AutoState.Play)
		end
	end
	sleep(0.5)

	assert(Session:save_state("", false, false, false, false, false) == 0, "saving failed")
	close_session()

elseif mode == "reopen" then
	start_engine()
	assert(load_session(session_dir, session_name), "could not load the session")
	sleep(1)

	emit("TEMPO", string.format("%.6f",
		Temporal.TempoMap.read():tempo_at(Temporal.timepos_t(0)):to_tempo():quarter_notes_per_minute()))

	local routes = {}
	for i, f in ipairs(FORMATS) do
		local route = Session:route_by_name(f.track)
		assert(not route:isnil(), "track " .. f.track .. " is missing after reopening")
		routes[i] = route
		local proc = tarvel_on(route)
		if f.triggered then
			emit("MIDIPIN", f.label, tostring(midi_pin(proc)))
		else
			report_values("reopen", f.label, proc)
			local c = control(proc, AUTOMATED)
			local fields = { "AUTO", f.label, tostring(c:automation_state()) }
			for e in c:to_ctrl():list():events():iter() do
				fields[#fields + 1] = string.format("%.6f", e.when:ticks() / Temporal.ticks_per_beat)
				fields[#fields + 1] = string.format("%.6f", e.value)
			end
			emit(table.unpack(fields))
		end
	end

	assert(Session:save_state("", false, false, false, false, false) == 0, "saving failed")
	for i, f in ipairs(FORMATS) do
		for j, route in ipairs(routes) do
			route:mute_control():set_value(i == j and 0 or 1, PBD.GroupControlDisposition.NoGroup)
		end
		-- Mute is a realtime control: the change lands in a coming process cycle, and
		-- saving before that would store the old state.
		local function settled()
			for j, route in ipairs(routes) do
				if route:muted() ~= (i ~= j) then return false end
			end
			return true
		end
		for _ = 1, 60 do
			if settled() then break end
			sleep(0.05)
		end
		assert(settled(), "muting the other track for the " .. f.label .. " snapshot did not take")
		assert(Session:save_state("only-" .. f.label, false, false, false, false, false) == 0,
			"saving the snapshot for " .. f.label .. " failed")
	end
	close_session()
else
	error("usage: session.lua create|reopen SETTINGS.lua SESSION_DIR NAME")
end
