## Object metadata of versions 2 and 3, as MATLAB wrote it from 2017 to 2019:
## six region offsets, the last one the end of the metadata, then two zero
## words where version 4 has its last two offsets. Streams of a string, a
## datetime and an object array made by hand from the format's facts decode
## as in version 4; layouts that don't fit are refused; every truncation and
## seeded byte changes give a value or a refusal.
1;
function at = metadata_at (s)   # 1-based index of the metadata's first byte
  # After the class name: the content's tag, flags, dims, name, then cell
  # 1's tag, flags, dims, name and data tag (see mcos_stream).
  at = strfind (char (s), 'FileWrapper__')(1) + 16 + 8 + 16 + 16 + 8 + 8 + 16 + 16 + 8 + 8;
endfunction
function w = words (s, n)   # the first n uint32 words of the metadata
  at = metadata_at (s);
  w = double (typecast (s(at:at + 4 * n - 1), 'uint32'));
endfunction
function s = poke (s, at, word)   # a uint32 of the metadata (0-based offset)
  s(metadata_at (s) + at + (0:3)) = typecast (uint32 (word), 'uint8');
endfunction
function same (name, y, want)
  near = isequal (size (y), size (want)) && (! isnumeric (want) || ...
         all ((isnan (y(:)) & isnan (want(:))) | abs (y(:) - want(:)) <= 1e-12 * abs (want(:))));
  if (! near || (! isnumeric (want) && ! isequal (y, want)))
    error ('%s: got %s, expected %s', name, disp (y), disp (want));
  endif
endfunction
kinds = {'string', 'datetime', 'points'};

## Each kind in each version: the value the contract gives, the same in all.
## The metadata's length L follows it as the sixth offset in versions 2 and 3.
for k = kinds
  for v = 2:4
    [s, want, warns] = object_kinds_stream (k{1}, v);
    name = sprintf ('%s, version %d', k{1}, v);
    same (name, check_warnings (name, @() bytes2value (s), warns), want);
    w = words (s, 10);
    L = double (typecast (s(metadata_at (s) - 4:metadata_at (s) - 1), 'uint32'));
    if (v < 4 && ! isequal (w([8 9 10]), [L 0 0]))
      error ('%s: the offsets do not end with L = %d and two zeros: %s', name, L, mat2str (w));
    endif
  endfor
endfor
## The first ten words of files of each version, as they were observed.
observed = {
  'string', 3, [3 2 56 88 112 160 168 184 0 0]
  'points', 2, [2 3 56 88 88 160 232 256 0 0]
  'string', 4, [4 2 56 88 112 160 168 168 168 176]
};
for r = observed'
  assert (words (object_kinds_stream (r{1}, r{2}), 10), r{3});
endfor

## Layouts that don't fit their version, each refused with its offset.
str3 = object_kinds_stream ('string', 3);   # offsets 56 88 112 160 168 184, at bytes 8..28
pts2 = object_kinds_stream ('points', 2);   # offsets 56 88 88 160 232 256
str4 = object_kinds_stream ('string', 4);
bad = {
  'eight offsets, version 3',  poke(str4, 0, 3)
  'eight offsets, version 2',  poke(str4, 0, 2)
  'six offsets, version 4',    poke(poke(str4, 32, 0), 36, 0)
  'a word at 32',              poke(str3, 32, 184)
  'a word at 36',              poke(pts2, 36, 1)
  'end past the metadata',     poke(str3, 28, 192)
  'end before region 5',       poke(str3, 28, 160)
  'offsets falling',           poke(pts2, 16, 200)
  'classes before the names',  poke(pts2, 8, 32)
  'region 5 a block short',    poke(pts2, 28, 248)
};
msgs = expect_bad_streams (bad);
for k = 1:rows (bad)
  if (isempty (strfind (msgs{k}, 'subsystem')))
    error ('%s: the message does not name the subsystem: %s', bad{k, 1}, msgs{k});
  endif
endfor
assert (! isempty (strfind (msgs{4}, 'where a zero must follow')), msgs{4});

## Every truncation and seeded byte changes of each kind in versions 2 and 3:
## a value or a refusal, never another kind of failure. Half the changes fall
## in the metadata, half anywhere in the subsystem.
quiet = {'bytes2value:objectAsStruct', 'bytes2value:cycle', 'bytes2value:unknownTimeZone', ...
         'bytes2value:approximateHandle'};
cellfun (@(id) warning ('off', id), quiet);
function ok = refused (err)
  ok = any (strcmp (err.identifier, {'bytes2value:badStream', 'bytes2value:unsupportedClass'}));
endfunction
rand ('seed', 23);
cuts = 0; trials = 0; decoded = 0;
for k = kinds
  for v = 2:3
    [s, want] = object_kinds_stream (k{1}, v);
    for n = 0:numel (s) - 1
      cuts++;
      try
        same (sprintf ('%s v%d cut to %d bytes', k{1}, v, n), bytes2value (s(1:n)), want);
      catch err
        if (! strcmp (err.identifier, 'bytes2value:badStream'))
          error ('%s v%d cut to %d bytes: %s %s', k{1}, v, n, err.identifier, err.message);
        endif
      end_try_catch
    endfor
    meta = metadata_at (s);
    L = double (typecast (s(meta - 4:meta - 1), 'uint32'));
    inner = strfind (char (s), char (uint8 ([0 1 73 77])))(2);
    for t = 1:300
      m = s;
      if (t <= 150)
        at = meta + floor (rand (1, 1 + floor (rand * 3)) * L);
      else
        at = inner + floor (rand (1, 1 + floor (rand * 3)) * (numel (s) - inner + 1));
      endif
      m(at) = uint8 (floor (rand (size (at)) * 256));
      trials++;
      try
        y = bytes2value (m);
        decoded++;
      catch err
        if (! refused (err))
          error ('%s v%d, bytes %s changed: %s %s', k{1}, v, mat2str (at), err.identifier, err.message);
        endif
      end_try_catch
    endfor
  endfor
endfor
cellfun (@(id) warning ('on', id), quiet);
if (decoded == 0 || decoded == trials)
  error ('byte changes: %d of %d decoded; expected some of each', decoded, trials);
endif
printf ('metadata versions 2 and 3: %d values, %d refused layouts, %d truncations, %d changes (%d decoded) ok\n', ...
        3 * numel (kinds), rows (bad), cuts, trials, decoded);
