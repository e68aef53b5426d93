-- wrk script: bench/browse/browse.lua with "Connection: close" on every request,
-- as renderers that open a connection per request ask. Same arguments and checks.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
dofile(here .. "../browse/browse.lua")

local browse_init = init
function init(args)
  browse_init(args)
  wrk.headers["Connection"] = "close"
end
