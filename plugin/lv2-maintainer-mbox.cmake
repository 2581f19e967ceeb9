# Runs on the LV2 bundle's dsp.ttl after JUCE has written it (cmake -DTTL=... -P).
#
# JUCE writes the maker's e-mail into the description as `foaf:mbox <...>` just as the VST3
# factory takes it: a plain address, or an empty one when there is none. LV2 hosts read
# both as relative file paths. A plain address becomes a mailto: URI, and the empty one
# goes, which is how LV2 says there is none.
file(READ "${TTL}" ttl)
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" ttl "${ttl}")
string(REGEX REPLACE "foaf:mbox <([^:>]+)>" "foaf:mbox <mailto:\\1>" ttl "${ttl}")
file(WRITE "${TTL}" "${ttl}")
