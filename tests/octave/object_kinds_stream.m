## -*- texinfo -*-
## [s, want, warns] = object_kinds_stream (kind, version): a stream of one
## object value written with metadata of the given version, the value
## bytes2value must return and the warnings it must give. kind is
##   'string'    the string "Hello"
##   'datetime'  a 2x1 datetime in America/New_York, 2025-04-01 12:00 and NaT,
##               its fmt left to the class default
##   'points'    a 1x2 array of a value class Point with properties x and y
## The metadata of these are laid out as in the MATLAB files of each version.
function [s, want, warns] = object_kinds_stream (kind, version)
  el = @mi_element; mat = @mi_matrix;
  empty_struct = mat (2, 0, [1 0], el(5, int32(1)), el(1, int8([])));
  num = @(x) mat (6, 0, size (x), el(9, x));
  text = @(t) mat (4, 0, [1 numel(t)], el(16, uint8(t)));
  warns = {};
  switch (kind)
    case 'string'
      sub = struct ('names', {{'any', 'string'}}, 'classes', [0 2], 'objects', [1 1 0 1], ...
                    'type1', {{[1 1 0]}}, 'type2', {{}}, 'values', {{mi_string([1 1], {'Hello'})}}, ...
                    'defaults', {{empty_struct}});
      ref = mi_opaque ('MCOS', 'string', mi_ref ([1 1], 1, 1));
      want = 'Hello';
    case 'datetime'
      # The class defaults, a 1x1 struct fmt = '', tz = ''; tz saved.
      defaults = mat (2, 0, [1 1], el(5, int32(4)), el(1, int8([double('fmt') 0 double('tz') 0 0])), text(''), text(''));
      sub = struct ('names', {{'data', 'tz', 'datetime'}}, 'classes', [0 3], 'objects', [1 0 1 1], ...
                    'type1', {{}}, 'type2', {{[1 1 0; 2 1 1]}}, ...
                    'values', {{num([1743523200000; NaN]), text('America/New_York')}}, ...
                    'defaults', {{defaults}});
      ref = mi_opaque ('MCOS', 'datetime', mi_ref ([1 1], 1, 1));
      want = [datenum(2025, 4, 1, 12, 0, 0); NaN];
    case 'points'
      sub = struct ('names', {{'x', 'y', 'Point'}}, 'classes', [0 3], 'objects', [1 0 1 1; 1 0 2 2], ...
                    'type1', {{}}, 'type2', {{[1 1 0; 2 1 1], [1 1 2; 2 1 3]}}, ...
                    'values', {{num(1), num(2), num(3), num(4)}}, 'defaults', {{empty_struct}});
      ref = mi_opaque ('MCOS', 'Point', mi_ref ([1 2], [1 2], 1));
      want = struct ('x', {1, 3}, 'y', {2, 4});
      warns = {'bytes2value:objectAsStruct'};
    otherwise
      error ('object_kinds_stream: unknown kind %s', kind);
  endswitch
  sub.dynamic = {};
  sub.version = version;
  s = mcos_stream (ref, sub);
endfunction
