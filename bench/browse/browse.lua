-- wrk script: Browse of 100 children at a random StartingIndex of one container.
-- Arguments: <object id> <number of children>. Each answer must hold NumberReturned 100.
local directory = "urn:schemas-upnp-org:service:ContentDirectory:1"
local object, children
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  object = args[1]
  children = tonumber(args[2])
  bad = 0
  sizes = 0
  answers = 0
  math.randomseed(os.time() + tonumber(tostring({}):match("0x(%x+)") or "0", 16) % 100000)
  wrk.method = "POST"
  wrk.headers["Content-Type"] = 'text/xml; charset="utf-8"'
  wrk.headers["SOAPACTION"] = '"' .. directory .. '#Browse"'
  wrk.headers["User-Agent"] = "tsmbench"
end

function request()
  local start = math.random(0, children - 100)
  local body = '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" ' ..
    's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' ..
    '<u:Browse xmlns:u="' .. directory .. '"><ObjectID>' .. object .. '</ObjectID>' ..
    '<BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter>' ..
    '<StartingIndex>' .. start .. '</StartingIndex><RequestedCount>100</RequestedCount>' ..
    '<SortCriteria></SortCriteria></u:Browse></s:Body></s:Envelope>'
  return wrk.format(nil, nil, nil, body)
end

function response(status, headers, body)
  answers = answers + 1
  sizes = sizes + #body
  if status ~= 200 or not body:find("<NumberReturned>100</NumberReturned>", 1, true) then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local bad_total, sizes_total, answers_total = 0, 0, 0
  for _, thread in ipairs(threads) do
    bad_total = bad_total + thread:get("bad")
    sizes_total = sizes_total + thread:get("sizes")
    answers_total = answers_total + thread:get("answers")
  end
  io.write(string.format("checked %d wrong %d mean_bytes %d\n", answers_total, bad_total,
    answers_total > 0 and math.floor(sizes_total / answers_total) or 0))
end
