ardour {
	["type"]    = "dsp",
	name        = "TOLVEN Check Tone",
	category    = "Utility",
	license     = "GPL",
	author      = "TOLVEN",
	description = [[A 220 Hz sine at -12 dBFS on every output, its phase taken from the transport position so that every render of a range plays the same samples.]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local rate = 48000

function dsp_init (r)
	rate = r
end

function dsp_run (ins, outs, n_samples)
	local position = Session:transport_sample ()
	for c = 1, #outs do
		local samples = outs[c]:array ()
		for i = 1, n_samples do
			samples[i] = 0.25 * math.sin (2 * math.pi * 220 * (position + i - 1) / rate)
		end
	end
end
