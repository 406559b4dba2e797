## Large numeric, logical and char arrays come back without a second copy:
## Octave copies every array a MEX file makes when it takes the value over,
## so the decoder has Octave make them: from the input's own bytes when they
## are the elements as held (a view and typecast), else filled by the
## decoder. Decoding each 100 MB value may take little more memory than the
## value itself (a copy would double it), and the values are right and
## independent of each other and of the input.
1;
function kb = status_kb (field)
  txt = fileread ('/proc/self/status');
  kb = str2double (regexp (txt, [field ':\s*(\d+)'], 'tokens', 'once'){1});
endfunction
## What calling f took beyond what the session held: the peak is reset
## (Linux's clear_refs) and read while f's result is still held.
function [kb, y] = peak_of (f)
  fid = fopen ('/proc/self/clear_refs', 'w');
  if (fid < 0)
    kb = NaN;
    y = f ();
    return;
  endif
  fputs (fid, '5');
  fclose (fid);
  before = status_kb ('VmRSS');
  y = f ();
  kb = status_kb ('VmHWM') - before;
endfunction
## Case k: its label, the value, its stream, the value's bytes, and what
## else decoding it holds (inflated data).
function [label, expected, s, bytes, held] = large_case (k)
  held = 0;
  el = @mi_element; mat = @mi_matrix; str = @mi_stream;
  cycle = @(pattern, n) repmat (pattern, 1, ceil (n / numel (pattern)))(1:n);
  switch (k)
    case 1
      label = '100 MB double matrix';
      expected = reshape (1:12.5e6, 2500, 5000) / 7;
      s = str (mat (6, 0, size (expected), el(9, expected)));
    case 2
      label = '100 MB int16 3-d array';
      expected = reshape (cycle (int16 (-15000:15000), 5e7), 500, 1000, 100);
      s = str (mat (10, 0, size (expected), el(3, expected)));
    case 3
      label = '100 MB logical from 0/1 bytes';
      expected = reshape (cycle ([false false true], 1e8), 1e4, 1e4);
      s = str (mat (9, 2, size (expected), el(2, uint8 (expected))));
    case 4
      label = '100 MB double from uint8 storage';
      expected = reshape (double (cycle (uint8 (0:250), 12.5e6)), 2500, 5000);
      s = str (mat (6, 0, size (expected), el(2, uint8 (expected))));
    case 5
      label = '100 MB double, compressed';
      expected = repmat (1.5, 2500, 5000);
      head = mat (6, 0, size (expected));
      head(5:8) = typecast (uint32 (numel (head) - 8 + 8 + 1e8), 'uint8');
      s = str (el (15, zlib_repeat ([head typecast(uint32([9 1e8]), 'uint8')], typecast (1.5, 'uint8'), 12.5e6)));
      held = numel (head) + 8 + 1e8;
    case 6
      label = '100 MB char as MATLAB saves it (16-bit units)';
      expected = reshape (cycle (char (33:126), 1e8), 1e4, 1e4);
      s = str (mat (4, 0, size (expected), el(4, uint16 (expected))));
    otherwise
      label = '100 MB char as UTF-8';
      expected = cycle (char (32:126), 1e8);
      s = str (mat (4, 0, size (expected), el(16, uint8 (expected))));
  endswitch
  bytes = numel (expected) * (1 + 7 * isa (expected, 'double') + isa (expected, 'int16'));
endfunction

growth = zeros (1, 7);
for k = 1:numel (growth)
  [label, expected, s, bytes, held] = large_case (k);
  [kb, y] = peak_of (@() bytes2value (s));
  if (! isequal (y, expected) || ! strcmp (class (y), class (expected)))
    error ('%s: the value differs', label);
  endif
  growth(k) = (kb * 1024 - held) / bytes;
  if (kb * 1024 > 1.3 * bytes + held)
    error ('%s: decoding took %.0f MB for a %.0f MB value (and %.0f MB inflated)', label, kb / 1024, ...
           bytes / 2^20, held / 2^20);
  endif
  if (k == 1)
    ## The same bytes as int8 or char: views of the former, a copy of the
    ## latter (typecast takes no char), the same value.
    assert (isequal (bytes2value (typecast (s, 'int8')), expected) && isequal (bytes2value (char (s)), expected));
  endif
  clear y expected s
endfor

## Inside a cell and a struct, beside small values; two decodes of one stream
## are two values: changing one leaves the other.
big = reshape (1:2^18, 512, 512);      # 2 MB: made by Octave
small = [1 2; 3 4];                    # made through the mx API
v = {big, struct('a', big, 'b', small), small, int8(mod(1:2^21, 100))};
s = stream_of (v, '-v6');
y1 = bytes2value (s);
y2 = bytes2value (s);
assert (isequal (y1, v) && isequal (y2, v));
y1{1}(1) = -1;
y1{2}.a(end) = -1;
assert (isequal (y2, v) && isequal (bytes2value (s), v));
if (any (isnan (growth)))
  printf ('SKIP: /proc/self/clear_refs is not writable: peak memory not measured\n');
endif
printf ('large arrays: memory per value byte %s: ok\n', mat2str (growth, 3));
